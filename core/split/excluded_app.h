#pragma once

#include <QString>

namespace zelmor {

// A program whose traffic split tunnelling lists; one list serves both modes. The path is the
// entry's identity.
struct ExcludedApp {
  QString name;  // the file name without ".exe"
  QString exe;   // the file name, which the engine's process rule matches
  QString path;
  bool enabled = true;

  ExcludedApp copyWith(bool on) const {
    ExcludedApp copy = *this;
    copy.enabled = on;
    return copy;
  }

  bool operator==(const ExcludedApp&) const = default;
};

}  // namespace zelmor
