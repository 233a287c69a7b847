/*
 * Maps a load class to its caption and colours through three independent switches. Crowded, down
 * and closed share the coral colours, so only the caption tells them apart.
 */
#include "ui/widgets/server_load_looks.h"

#include "l10n/l10n.h"
#include "ui/palette.h"

namespace zelmor {

QString ServerLoadLooks::title(ServerLoad load) {
  switch (load) {
    case ServerLoad::free:
      return L10n::serversLoadFree();
    case ServerLoad::medium:
      return L10n::serversLoadMedium();
    case ServerLoad::crowded:
      return L10n::serversLoadCrowded();
    case ServerLoad::down:
      return L10n::serversLoadDown();
    case ServerLoad::closed:
      return L10n::serversLoadClosed();
  }
  // Reached only by a value that no case names. Without a default label, compilers that check
  // switches over enums can report a class that has no case.
  return {};
}

QColor ServerLoadLooks::tint(ServerLoad load) {
  switch (load) {
    case ServerLoad::free:
      return Palette::green();
    case ServerLoad::medium:
      return Palette::amber();
    case ServerLoad::crowded:
    case ServerLoad::down:
    case ServerLoad::closed:
      return Palette::coral();
  }
  // A value outside the cases gets the same colour as the crowded class.
  return Palette::coral();
}

QColor ServerLoadLooks::textColor(ServerLoad load) {
  switch (load) {
    case ServerLoad::free:
      return Palette::greenText();
    case ServerLoad::medium:
      return Palette::amberText();
    case ServerLoad::crowded:
    case ServerLoad::down:
    case ServerLoad::closed:
      return Palette::coralText();
  }
  return Palette::coralText();
}

}  // namespace zelmor
