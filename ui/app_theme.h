#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "ui/theme_notifier.h"

namespace zelmor {

// The user's appearance choice (preference "appTheme", stored by member name) and the one writer
// of `Palette::dark`. While the choice is `system` the theme follows the platform's appearance.
class AppTheme {
public:
  enum class Choice { system, light, dark };

  // Start-up loader: opens the preference store, reads the choice (absent or unrecognised text:
  // `system`), makes it current and applies it. From then on the theme follows the platform's
  // appearance layer that is current at this call.
  static QCoro::Task<> load();
  // Stores the choice when the preference store is open, then makes it current and applies it.
  static QCoro::Task<> choose(Choice choice);
  // Sets `Palette::dark` from the current choice (for `system`: the platform's appearance) and
  // publishes it on `isDark`, whose listeners hear only a change.
  static void _apply();

  static Choice current();
  static ThemeNotifier& isDark();

  // The localised name of a choice.
  static QString title(Choice choice);
  // The stored form: the member's name, and back (exact names only).
  static QString nameOf(Choice choice);
  static std::optional<Choice> fromName(const QString& name);

  // `system`, the light palette and a false `isDark` without notifying; no longer follows the
  // platform.
  static void resetForTesting();
};

}  // namespace zelmor
