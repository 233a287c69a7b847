/*
 * Turns an update state into the fixed text that stands for it, one case for each enumerator.
 */
#include "core/update/update_state.h"

namespace zelmor {

QString updateStateName(UpdateState state) {
  switch (state) {
    case UpdateState::none:
      return QStringLiteral("none");
    case UpdateState::available:
      return QStringLiteral("available");
    case UpdateState::downloading:
      return QStringLiteral("downloading");
    case UpdateState::ready:
      return QStringLiteral("ready");
    case UpdateState::installing:
      return QStringLiteral("installing");
    case UpdateState::failed:
      return QStringLiteral("failed");
  }
  // Answers for a value outside the enumeration, which a cast can produce.
  return QStringLiteral("none");
}

}  // namespace zelmor
