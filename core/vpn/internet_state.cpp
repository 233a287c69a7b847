/*
 * Turns a probe result into a fixed word.
 */
#include "core/vpn/internet_state.h"

namespace zelmor {

QString internetStateName(InternetState state) {
  switch (state) {
    case InternetState::online:
      return QStringLiteral("online");
    case InternetState::captive:
      return QStringLiteral("captive");
    case InternetState::offline:
      return QStringLiteral("offline");
  }
  // Reached only by a value outside the enum, which reads as offline.
  return QStringLiteral("offline");
}

}  // namespace zelmor
