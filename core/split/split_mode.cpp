/*
 * Turns a split mode into its stored text and back, with `except` as the fallback both ways.
 */
#include "core/split/split_mode.h"

namespace zelmor {

QString splitModeName(SplitMode mode) {
  return mode == SplitMode::only ? QStringLiteral("only") : QStringLiteral("except");
}

SplitMode splitModeNamed(const QString& name) {
  return name == QStringLiteral("only") ? SplitMode::only : SplitMode::except;
}

}  // namespace zelmor
