/*
 * Builds the one-line text of a status, leaving out the blocking flag and call number.
 */
#include "core/desktop/tunnel_status.h"

namespace zelmor {

QString TunnelStatus::describe() const {
  QString text = tunnelStateName(state);
  if (since) text += QStringLiteral(" since ") + since->toString(Qt::ISODateWithMs);
  if (error) text += QStringLiteral(" (") + *error + QLatin1Char(')');
  return text;
}

}  // namespace zelmor
