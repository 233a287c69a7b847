/*
 * Renders a ticket in two forms: JSON for the API, and a subject and body as plain text.
 */
#include "core/diagnostics/support_ticket.h"

namespace zelmor {

nlohmann::ordered_json SupportTicket::toJson() const {
  // Each inner pair starts with a string, so the list becomes an object, not an array.
  return {{"id", id.toStdString()},
          {"reason", reason.toStdString()},
          {"message", message.toStdString()},
          {"email", email.toStdString()},
          {"language", language.toStdString()},
          {"diagnostics", diagnostics.toStdString()}};
}

QString SupportTicket::subject() const {
  // Eight characters are the first group of a UUID; a shorter id appears whole.
  return QStringLiteral("Zelmor \u00B7 ") + reason + QStringLiteral(" \u00B7 ") + id.left(8);
}

QString SupportTicket::body() const {
  QString text = message;
  if (!diagnostics.isEmpty()) text += QStringLiteral("\n\n---\n") + diagnostics;
  return text + QStringLiteral("\n\nTicket: ") + id;
}

}  // namespace zelmor
