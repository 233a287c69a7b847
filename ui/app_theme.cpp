/*
 * Keeps one theme choice for the process and turns it into a dark flag for the palette and the
 * `isDark` listeners. `load` and `choose` set the choice and then call `_apply`; `load` also
 * connects the platform's change signal to `_apply`. The choice, the connection and the notifier
 * are function-local statics, made at first use.
 */
#include "ui/app_theme.h"

#include <QMetaObject>

#include "core/platform/preferences.h"
#include "l10n/l10n.h"
#include "ui/appearance.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

const QString themeKey = QStringLiteral("appTheme");

AppTheme::Choice& currentChoice() {
  static AppTheme::Choice choice = AppTheme::Choice::system;
  return choice;
}

QMetaObject::Connection& platformFollower() {
  static QMetaObject::Connection connection;
  return connection;
}

}  // namespace

QCoro::Task<> AppTheme::load() {
  if (!Preferences::isLoaded()) Preferences::load();
  currentChoice() = fromName(Preferences::textValue(themeKey).value_or(QString())).value_or(Choice::system);
  // Without this a second `load` would leave two connections, and each platform change would apply
  // the theme twice.
  QObject::disconnect(platformFollower());
  platformFollower() =
      QObject::connect(&Appearance::current(), &Appearance::changed, &isDark(), [] { _apply(); });
  _apply();
  co_return;
}

QCoro::Task<> AppTheme::choose(Choice choice) {
  // A failed write keeps the choice for this run only; the store reports its own failures.
  if (Preferences::isLoaded()) Preferences::setText(themeKey, nameOf(choice));
  currentChoice() = choice;
  _apply();
  co_return;
}

void AppTheme::_apply() {
  bool dark = false;
  switch (currentChoice()) {
    case Choice::system:
      dark = Appearance::current().isDark();
      break;
    case Choice::light:
      dark = false;
      break;
    case Choice::dark:
      dark = true;
      break;
  }
  // Set before the notifier, so a listener that reads the palette while handling the change
  // already gets the new colours.
  Palette::_dark = dark;
  isDark().setValue(dark);
}

AppTheme::Choice AppTheme::current() {
  return currentChoice();
}

ThemeNotifier& AppTheme::isDark() {
  static ThemeNotifier notifier;
  return notifier;
}

QString AppTheme::title(Choice choice) {
  switch (choice) {
    case Choice::system:
      return L10n::dashboardThemeSystem();
    case Choice::light:
      return L10n::dashboardThemeLight();
    case Choice::dark:
      return L10n::dashboardThemeDark();
  }
  return {};
}

QString AppTheme::nameOf(Choice choice) {
  switch (choice) {
    case Choice::system:
      return QStringLiteral("system");
    case Choice::light:
      return QStringLiteral("light");
    case Choice::dark:
      return QStringLiteral("dark");
  }
  return {};
}

std::optional<AppTheme::Choice> AppTheme::fromName(const QString& name) {
  // Comparing through `nameOf` keeps reading and writing in step. The match is case-sensitive:
  // "dark" is found, "Dark" gives nothing.
  for (const Choice choice : {Choice::system, Choice::light, Choice::dark}) {
    if (name == nameOf(choice)) return choice;
  }
  return std::nullopt;
}

void AppTheme::resetForTesting() {
  QObject::disconnect(platformFollower());
  currentChoice() = Choice::system;
  Palette::_dark = false;
  isDark().resetValue(false);
}

}  // namespace zelmor
