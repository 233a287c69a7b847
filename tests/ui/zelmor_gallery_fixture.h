#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace zelmor::testing {

// The gallery tool as a person runs it: a real process with a runtime folder of its own, writing
// its PNG files into an output folder that goes when the test ends.
class ZelmorGalleryFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(output.isValid());
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  ChildResult gallery(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments)
      args.push_back(argument.toStdString());
    return runChild(ZELMOR_GALLERY_PATH, args);
  }

  // Whether the tool turns these arguments down as a usage error that says `says`.
  ::testing::AssertionResult refuses(const QStringList& arguments, const char* says) {
    const ChildResult run = gallery(arguments);
    if (run.exitCode != 2)
      return ::testing::AssertionFailure()
             << "exit code " << run.exitCode << ", not 2, for " << arguments.join(u' ').toStdString();
    if (run.err.find(says) == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << says << "\" is not in: " << run.err;
    return ::testing::AssertionSuccess();
  }

  QString path(const QString& relative) const { return output.filePath(relative); }

  // A PNG the tool wrote below the output folder (null when it wrote none there).
  QImage png(const QString& relative) const { return QImage(path(relative)); }

  QTemporaryDir output;
  QTemporaryDir runtime;
  ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
  ScopedEnv noMotionOverride{"ZELMOR_REDUCE_MOTION", std::nullopt};
};

}  // namespace zelmor::testing
