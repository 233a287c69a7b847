/*
 * Sends desktop notifications over D-Bus and runs a callback when the user clicks one. `start` has
 * to succeed before `show` does anything: it learns what the server supports and subscribes to two
 * of its signals. `show` sends its request without waiting, and the reply brings the id under
 * which the callbacks are kept in `_open`. ActionInvoked looks them up by that id and
 * NotificationClosed drops them.
 */
#include "ui/desktop/system/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include "core/app_log.h"

namespace zelmor {

namespace {

const QString area = QStringLiteral("Notifications");
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The server's answer to GetCapabilities is awaited no longer than this.
constexpr int capabilitiesTimeoutMs = 5000;
// How many notifications are remembered for their actions; servers close old ones long before.
constexpr qsizetype openLimit = 64;

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), _bus(bus) {}

bool DesktopNotifications::start() {
  if (!_bus.isConnected()) {
    AppLog::quietNote(area, QStringLiteral("start"), QStringLiteral("no session bus: notifications are off"));
    return false;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
  // The blocking call also tests for a server: on an error neither signal is connected and `_on`
  // is not set.
  const QDBusReply<QStringList> reply = _bus.call(call, QDBus::Block, capabilitiesTimeoutMs);
  if (!reply.isValid()) {
    AppLog::quietNote(
        area, QStringLiteral("start"),
        QStringLiteral("no notification server (%1): notifications are off").arg(reply.error().name()));
    return false;
  }
  _actions = reply.value().contains(QStringLiteral("actions"));
  _markup = reply.value().contains(QStringLiteral("body-markup"));
  _bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  _bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
  _on = true;
  return true;
}

void DesktopNotifications::show(const QString& title, const QString& body, std::function<void()> onBody,
                                std::optional<Button> button) {
  if (!_on) return;
  QStringList actions;
  if (_actions) {
    // Notify takes its actions as one flat list of key and label pairs. With a button the list has
    // four strings: "default", an empty label, the button's key and its label.
    actions << QString::fromLatin1(bodyAction) << QString();
    if (button) actions << button->key << button->label;
  }
  // A server that reads markup in the body would read it in a city name too: escape it there.
  const QString shownBody = _markup ? body.toHtmlEscaped() : body;
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
  // The order and the D-Bus types are fixed by Notify, hence the explicit uint and int. The id 0
  // replaces no earlier notification, and -1 leaves the expiry time to the server.
  call << QString::fromLatin1(applicationName) << uint(0) << QString() << title << shownBody << actions
       << QVariantMap() << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, onBody = std::move(onBody), button = std::move(button)](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError()) {
              AppLog::quietFailure(area, QStringLiteral("showing a notification"), reply.error().name());
              return;
            }
            if (!_actions) return;
            // The whole table goes at the limit, not just its oldest entry: the 65th insert finds
            // 64 entries and leaves one. A click on an earlier notification then finds nothing and
            // is ignored.
            if (_open.size() >= openLimit) _open.clear();
            _open.insert(reply.value(), Open{onBody, button});
          });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& key) {
  const auto found = _open.constFind(id);
  if (found == _open.cend()) return;
  // A copy, so the callback being run stays alive even if `_open` changes during the call.
  const Open open = *found;
  if (key == QLatin1String(bodyAction)) {
    if (open.onBody) open.onBody();
  } else if (open.button && key == open.button->key) {
    if (open.button->action) open.button->action();
  }
}

void DesktopNotifications::onClosed(uint id, uint) {
  _open.remove(id);
}

}  // namespace zelmor
