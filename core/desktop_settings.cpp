/*
 * Keeps the desktop settings in the shared preferences, under keys that start with "desktop.".
 * Until load has run, reads give each setting's default and writes are not stored. Every setter
 * still raises the change counter, loaded or not, even when the value is the same as before.
 */
#include "core/desktop_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include "core/platform/preferences.h"

namespace zelmor {

namespace {

struct State {
  bool loaded = false;
  // Becomes null when the application object destroys the counter, so changed() makes a new one
  // instead of using a dangling pointer.
  QPointer<ChangeCounter> changed;
};

State& state() {
  static State instance;
  return instance;
}

QString key(const QString& name) {
  return QStringLiteral("desktop.") + name;
}

const QString hotkeyName = QStringLiteral("hotkey");

}  // namespace

void DesktopSettings::load() {
  if (!Preferences::isLoaded()) Preferences::load();
  state().loaded = true;
}

bool DesktopSettings::isLoaded() {
  return state().loaded;
}

bool DesktopSettings::_get(const QString& name, bool fallback) {
  if (!state().loaded) return fallback;
  // The fallback stands in only for a missing value: a stored false wins over a default of true.
  return Preferences::boolValue(key(name)).value_or(fallback);
}

void DesktopSettings::_set(const QString& name, bool value) {
  // Stored before the counter is raised, so a listener that reads the setting at once gets the new
  // value.
  if (state().loaded) Preferences::setBool(key(name), value);
  changed().raise();
}

bool DesktopSettings::lanAccess() {
  return _get(QStringLiteral("lanAccess"), true);
}
void DesktopSettings::setLanAccess(bool on) {
  _set(QStringLiteral("lanAccess"), on);
}
bool DesktopSettings::killSwitch() {
  return _get(QStringLiteral("killSwitch"), false);
}
void DesktopSettings::setKillSwitch(bool on) {
  _set(QStringLiteral("killSwitch"), on);
}
bool DesktopSettings::reconnect() {
  return _get(QStringLiteral("reconnect"), true);
}
void DesktopSettings::setReconnect(bool on) {
  _set(QStringLiteral("reconnect"), on);
}
bool DesktopSettings::connectOnLaunch() {
  return _get(QStringLiteral("connectOnLaunch"), true);
}
void DesktopSettings::setConnectOnLaunch(bool on) {
  _set(QStringLiteral("connectOnLaunch"), on);
}
bool DesktopSettings::startWithWindows() {
  return _get(QStringLiteral("startWithWindows"), true);
}
void DesktopSettings::setStartWithWindows(bool on) {
  _set(QStringLiteral("startWithWindows"), on);
}
bool DesktopSettings::closeToTray() {
  return _get(QStringLiteral("closeToTray"), true);
}
void DesktopSettings::setCloseToTray(bool on) {
  _set(QStringLiteral("closeToTray"), on);
}
bool DesktopSettings::closeAsked() {
  return _get(QStringLiteral("closeAsked"), false);
}
// The argument is ignored: this is a one-way mark, and passing false stores true as well.
void DesktopSettings::setCloseAsked(bool) {
  _set(QStringLiteral("closeAsked"), true);
}
bool DesktopSettings::trayToldOnce() {
  return _get(QStringLiteral("trayTold"), false);
}
// One-way like setCloseAsked. The stored key is "trayTold", not the method's name; changing it
// would lose the mark already saved.
void DesktopSettings::setTrayToldOnce(bool) {
  _set(QStringLiteral("trayTold"), true);
}

QString DesktopSettings::hotkey() {
  const QString fallback = QStringLiteral("ctrl+alt+z");
  if (!state().loaded) return fallback;
  return Preferences::textValue(key(hotkeyName)).value_or(fallback);
}

void DesktopSettings::setHotkey(const QString& hotkey) {
  if (state().loaded) Preferences::setText(key(hotkeyName), hotkey);
  changed().raise();
}

QString DesktopSettings::hotkeyLabel() {
  return labelOf(hotkey());
}

// Capitalises each part between plus signs: "ctrl+alt+z" becomes "Ctrl+Alt+Z". Empty parts stay
// empty, so "ctrl++" gives "Ctrl++".
QString DesktopSettings::labelOf(const QString& hotkey) {
  QStringList parts = hotkey.split(QLatin1Char('+'));
  for (QString& part : parts) {
    if (part.size() == 1)
      part = part.toUpper();
    else if (part.size() > 1)
      part = part.left(1).toUpper() + part.mid(1);
  }
  return parts.join(QLatin1Char('+'));
}

ChangeCounter& DesktopSettings::changed() {
  QPointer<ChangeCounter>& counter = state().changed;
  // Made at first use, once the application object exists, and owned by it.
  if (!counter) counter = new ChangeCounter(QCoreApplication::instance());
  return *counter;
}

// Stored preferences are left as they are, and the counter is reset in place, so references from
// changed() stay valid.
void DesktopSettings::resetForTesting() {
  state().loaded = false;
  if (state().changed) state().changed->resetForTesting();
}

}  // namespace zelmor
