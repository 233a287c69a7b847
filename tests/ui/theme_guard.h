#pragma once

#include <QCoroTask>

#include "core/platform/preferences.h"
#include "ui/app_theme.h"

namespace zelmor::testing {

// Puts the theme (and an unloaded preference store) back when a test ends, so no test sees
// another's palette.
class ThemeGuard {
public:
  ThemeGuard() { AppTheme::resetForTesting(); }
  ~ThemeGuard() {
    AppTheme::resetForTesting();
    Preferences::resetForTesting();
  }
  ThemeGuard(const ThemeGuard&) = delete;
  ThemeGuard& operator=(const ThemeGuard&) = delete;

  // The theme by the user's choice, without a preference store.
  static void use(AppTheme::Choice choice) { QCoro::waitFor(AppTheme::choose(choice)); }
};

}  // namespace zelmor::testing
