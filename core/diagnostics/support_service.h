#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "core/diagnostics/support_ticket.h"

namespace zelmor {

// Support tickets: their ids, the e-mail check and memory ("support.email"), the diagnostics text
// and the sending to the configuration API ("support"). Event-loop thread only.
class SupportService {
public:
  // What the diagnostics text tells; the optional parts are left out or shown as absent.
  struct Facts {
    QString version;
    QString build;
    QString device;
    QString language;
    std::optional<QString> country;
    std::optional<QString> regionRules;
    QString tunnelState;
    std::optional<QString> server;
    QString mode;
    bool doubleHop = false;
    std::optional<QString> doubleHopEntry;
    std::optional<QString> deviceId;
    std::optional<QString> extra;
  };

  // A version-4 UUID from the secure random source, in upper-case hexadecimal.
  static QString newTicketId();
  static bool isEmailValid(const QString& text);
  static QString savedEmail();
  static void saveEmail(const QString& email);
  static QString diagnostics(const Facts& facts);
  // The facts of this app now: version, device, language and region, protocol settings and the
  // device id; the caller tells the tunnel's state and the server in use.
  static Facts currentFacts(const QString& tunnelState, std::optional<QString> server);
  // True when an endpoint accepted the ticket (2xx); nothing is sent before the privacy question
  // has been answered.
  static QCoro::Task<bool> send(SupportTicket ticket);
};

}  // namespace zelmor
