#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelmor {

// One support ticket as it is sent: six texts named like its JSON members. `diagnostics` is empty
// when the user did not attach it.
struct SupportTicket {
  QString id;
  QString reason;  // the reason's wire name
  QString message;
  QString email;
  QString language;
  QString diagnostics;

  // {"id", "reason", "message", "email", "language", "diagnostics"}, in this order.
  nlohmann::ordered_json toJson() const;
  // "Zelmor · <reason> · <first 8 characters of the id>".
  QString subject() const;
  // The message, the diagnostics after a "---" line when there are any, then "Ticket: <id>".
  QString body() const;
};

}  // namespace zelmor
