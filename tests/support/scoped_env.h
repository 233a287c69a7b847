#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace zelmor::testing {

// Sets (or, given nullopt, unsets) one environment variable for the life of the object, then puts
// the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, std::optional<QByteArray> value) : _name(name) {
    if (qEnvironmentVariableIsSet(name)) _old = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (_old)
      qputenv(_name, *_old);
    else
      qunsetenv(_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* _name;
  std::optional<QByteArray> _old;
};

}  // namespace zelmor::testing
