/*
 * Holds one optional exit record for the whole process and signals when it is set or cleared.
 */
#include "ui/desktop/live_exit.h"

namespace zelmor {

LiveExit& LiveExit::notifier() {
  static LiveExit* instance = new LiveExit();
  return *instance;
}

const std::optional<ConnectionInfo>& LiveExit::info() {
  return notifier()._info;
}

void LiveExit::setInfo(std::optional<ConnectionInfo> info) {
  LiveExit& exit = notifier();
  const bool wasSet = exit._info.has_value();
  exit._info = std::move(info);
  // Clearing an empty record is silent; storing an equal one still signals.
  if (wasSet || exit._info) emit exit.changed();
}

void LiveExit::resetForTesting() {
  notifier()._info.reset();
}

}  // namespace zelmor
