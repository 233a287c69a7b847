#pragma once

#include <QColor>
#include <QString>

#include "core/servers/server_load.h"

namespace zelmor {

// How a load class is shown: its caption, its tint and the colour of text on or beside the tint.
class ServerLoadLooks {
public:
  static QString title(ServerLoad load);
  static QColor tint(ServerLoad load);
  static QColor textColor(ServerLoad load);
};

}  // namespace zelmor
