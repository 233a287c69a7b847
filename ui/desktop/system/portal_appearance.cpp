/*
 * Caches three desktop settings and answers from them whether to draw dark and whether to reduce
 * motion. The constructor subscribes to changes and then fills the cache with one blocking read;
 * both routes store values through `take`. A later signal leads to `changed` only when one of the
 * two answers differs. Overrides from the environment win over the cache.
 */
#include "ui/desktop/system/portal_appearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>
#include <limits>

namespace zelmor {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

// Some portals wrap a value in one variant too many; a few levels are unwrapped, never more.
QVariant unwrapped(QVariant value) {
  for (int level = 0; level < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++level) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

// The value when it is a D-Bus integer of any width, else nothing.
std::optional<qint64> integerOf(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      return value.toLongLong();
    case QMetaType::ULongLong: {
      const qulonglong number = value.toULongLong();
      // Too large for qint64. The -1 keeps it an integer that equals none of the values tested
      // for, where a plain cast would wrap.
      if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return -1;
      return static_cast<qint64>(number);
    }
    default:
      return std::nullopt;
  }
}

// Only the two exact spellings count, case included: "Dark" or an unset variable leaves the choice
// to the portal.
std::optional<bool> overrideOf(const char* name, const QByteArray& on, const QByteArray& off) {
  const QByteArray value = qgetenv(name);
  if (value == on) return true;
  if (value == off) return false;
  return std::nullopt;
}

}  // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject* parent)
    : Appearance(parent),
      _bus(std::move(bus)),
      _darkOverride(overrideOf("ZELMOR_COLOR_SCHEME", "dark", "light")),
      _reduceMotionOverride(overrideOf("ZELMOR_REDUCE_MOTION", "1", "0")) {
  // With both answers fixed nothing from the portal could matter, so the bus is not used. One
  // override alone still needs it for the other answer.
  if ((_darkOverride && _reduceMotionOverride) || !_bus.isConnected()) return;
  // The slot takes a QDBusVariant: Qt D-Bus finds its type by name, and refuses the connection
  // (without a word) until the type is registered.
  qRegisterMetaType<QDBusVariant>();
  // Listening first: a change between the read and the subscription is not lost.
  _bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  readAll();
}

bool PortalAppearance::isDark() const {
  if (_darkOverride) return *_darkOverride;
  // An optional without a value never equals 1, so an unknown scheme means light.
  return _settings.colorScheme == 1;
}

bool PortalAppearance::reduceMotion() const {
  if (_reduceMotionOverride) return *_reduceMotionOverride;
  // The comparison with false is deliberate in form: it holds only for a stored false. Writing
  // `!_settings.enableAnimations` would test for a missing value instead, and reduce motion when
  // nothing is known.
  return _settings.reducedMotion == 1 || _settings.enableAnimations == false;
}

void PortalAppearance::readAll() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("ReadAll"));
  call << QStringList{appearanceNamespace, gnomeNamespace};
  const QDBusMessage reply = _bus.call(call, QDBus::Block, readTimeoutMs);
  // No portal, an error or an answer of another shape: the defaults stand.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QStringLiteral("a{sa{sv}}")) return;
  // The signature check above guarantees exactly one argument, a map from namespace to a map of
  // values, which the loop relies on.
  const QDBusArgument answer = reply.arguments().constFirst().value<QDBusArgument>();
  answer.beginMap();
  while (!answer.atEnd()) {
    QString nameSpace;
    QVariantMap values;
    answer.beginMapEntry();
    answer >> nameSpace >> values;
    answer.endMapEntry();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      take(nameSpace, it.key(), it.value());
  }
  answer.endMap();
}

void PortalAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                        const QDBusVariant& value) {
  // The answers are compared, not the raw settings: a scheme going from 0 to 2 is light before and
  // after, so nothing is emitted. The same holds for a value hidden by an override.
  const bool wasDark = isDark();
  const bool wasReduced = reduceMotion();
  if (!take(nameSpace, key, value.variant())) return;
  if (isDark() != wasDark || reduceMotion() != wasReduced) emit changed();
}

bool PortalAppearance::take(const QString& nameSpace, const QString& key, const QVariant& value) {
  const QVariant plain = unwrapped(value);
  if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
    // A value that is not an integer clears the setting, which brings back the default instead of
    // keeping the old value.
    _settings.colorScheme = integerOf(plain);
    return true;
  }
  if (nameSpace == appearanceNamespace && key == reducedMotionKey) {
    _settings.reducedMotion = integerOf(plain);
    return true;
  }
  if (nameSpace == gnomeNamespace && key == enableAnimationsKey) {
    // The type has to be a real boolean, since `toBool()` would also convert numbers and strings.
    _settings.enableAnimations =
        plain.metaType() == QMetaType::fromType<bool>() ? std::optional<bool>(plain.toBool()) : std::nullopt;
    return true;
  }
  // ReadAll returns whole namespaces, so keys that are not used here are expected and passed over.
  return false;
}

}  // namespace zelmor
