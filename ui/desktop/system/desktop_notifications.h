#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelmor {

// System notifications through the desktop's notification server (org.freedesktop.Notifications
// over D-Bus), as the app "Zelmor VPN". A click on the body runs the notification's body action
// and its one button its button action; both are offered only when the server lists the "actions"
// capability, and a server's answer is mapped back by the id it gave the notification. With no
// server the notifications are off.
class DesktopNotifications : public QObject {
  Q_OBJECT

public:
  static constexpr const char* applicationName = "Zelmor VPN";
  // The action key that notification servers report for a click on the body.
  static constexpr const char* bodyAction = "default";

  struct Button {
    QString key;
    QString label;
    std::function<void()> action;
  };

  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

  // Asks the server for its capabilities; false (notifications off, one log line) when there is
  // no server.
  bool start();
  bool isOn() const { return _on; }
  bool hasActions() const { return _actions; }

  // Shows a notification; errors are logged and swallowed.
  void show(const QString& title, const QString& body, std::function<void()> onBody,
            std::optional<Button> button = std::nullopt);

  // Notifications shown and not yet closed (the ones whose actions can still arrive).
  qsizetype openCount() const { return _open.size(); }

private slots:
  void onActionInvoked(uint id, const QString& key);
  void onClosed(uint id, uint reason);

private:
  struct Open {
    std::function<void()> onBody;
    std::optional<Button> button;
  };

  QDBusConnection _bus;
  bool _on = false;
  bool _actions = false;
  bool _markup = false;
  QHash<uint, Open> _open;
};

}  // namespace zelmor
