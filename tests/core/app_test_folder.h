#pragma once

#include <QString>
#include <QTemporaryDir>

#include "tests/support/scoped_env.h"

namespace zelmor::testing {

// A folder of the test's own for the app's log and preferences: $LOCALAPPDATA points at it, the log
// is started under the tag "test" and the preferences file lives in it. Both are reset when the
// folder goes, after the fixture's own TearDown.
class AppTestFolder {
public:
  AppTestFolder();
  ~AppTestFolder();
  AppTestFolder(const AppTestFolder&) = delete;
  AppTestFolder& operator=(const AppTestFolder&) = delete;

  bool isValid() const { return _dir.isValid(); }
  QString path() const { return _dir.path(); }
  QString filePath(const QString& name) const { return _dir.filePath(name); }

private:
  QTemporaryDir _dir;
  ScopedEnv _localAppData{"LOCALAPPDATA", _dir.path().toUtf8()};
};

}  // namespace zelmor::testing
