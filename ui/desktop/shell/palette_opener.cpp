/*
 * Holds one opener for the whole process, created on first use; a later install replaces the
 * earlier one.
 */
#include "ui/desktop/shell/palette_opener.h"

namespace zelmor {

namespace {
PaletteOpener::Opener& opener() {
  static PaletteOpener::Opener instance;
  return instance;
}
}  // namespace

void PaletteOpener::install(Opener opener) {
  ::zelmor::opener() = std::move(opener);
}

void PaletteOpener::open(QWidget* context) {
  if (opener()) opener()(context);
}

}  // namespace zelmor
