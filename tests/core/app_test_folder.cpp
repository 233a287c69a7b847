/*
 * Opens the log and the preferences in the constructor body, after the members have made the
 * folder and set LOCALAPPDATA, and resets both before those members go.
 */
#include "tests/core/app_test_folder.h"

#include "core/app_log.h"
#include "core/platform/preferences.h"

namespace zelmor::testing {

AppTestFolder::AppTestFolder() {
  AppLog::resetForTesting();
  AppLog::init(QStringLiteral("test"));
  Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
}

AppTestFolder::~AppTestFolder() {
  Preferences::resetForTesting();
  AppLog::resetForTesting();
}

}  // namespace zelmor::testing
