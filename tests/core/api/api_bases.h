#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "core/app_config.h"

namespace zelmor::testing {

// Writes an app configuration at `configFile` that names these API bases, in this order, and
// loads it as the app's configuration.
inline void useApiBases(const QString& configFile, const QStringList& bases) {
  QFile config(configFile);
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("api.bases = " + bases.join(QStringLiteral(", ")).toUtf8() + "\n");
  config.close();
  AppConfig::resetForTesting();
  AppConfig::load(configFile);
}

}  // namespace zelmor::testing
