#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>
#include <optional>

#include "ui/appearance.h"

namespace zelmor {

// The system's appearance from the desktop portal's settings (org.freedesktop.portal.Settings):
// dark while "org.freedesktop.appearance" "color-scheme" is 1; reduced motion while that
// namespace's "reduced-motion" is 1 or "org.gnome.desktop.interface" "enable-animations" is false.
// It reads them once when made and follows the portal's SettingChanged signal. Without a portal
// (or a bus) it reports light with motion on. ZELMOR_COLOR_SCHEME=dark|light and
// ZELMOR_REDUCE_MOTION=1|0 fix either value whatever the portal says.
class PortalAppearance : public Appearance {
  Q_OBJECT

public:
  explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  bool isDark() const override;
  bool reduceMotion() const override;

  // How long the first read may take before the defaults stand.
  static constexpr int readTimeoutMs = 1000;

private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
  struct Settings {
    std::optional<qint64> colorScheme;
    std::optional<qint64> reducedMotion;
    std::optional<bool> enableAnimations;
  };

  void readAll();
  // Takes one setting in; false when it is not one of ours.
  bool take(const QString& nameSpace, const QString& key, const QVariant& value);

  QDBusConnection _bus;
  Settings _settings;
  std::optional<bool> _darkOverride;
  std::optional<bool> _reduceMotionOverride;
};

}  // namespace zelmor
