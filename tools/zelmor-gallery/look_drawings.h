#pragma once

#include <QList>

#include "tools/zelmor-gallery/drawing.h"

namespace zelmor::gallery {

// How servers are shown, as gallery drawings (the group "looks"), each with the keys it takes:
//   serverflag     country=<code or name> diameter=<px> ring=0|1 flag=<image file>
//                  (a server of that country; flag= holds the file's bytes as its downloaded flag)
//   flagcircle     code=<code or name> diameter=<px> ring=0|1
//   latencybadge   ms=<n>|none measuring=0|1 rtl=0|1
//   pingtext       ms=<n>|none measuring=0|1 size=<px>
//   loadpill       load=free|medium|crowded|down|closed
//   loadline       load=<class>|none fraction=<n>|none pending=0|1 width=<px> rtl=0|1
class LookDrawings {
public:
  static const QList<Drawing>& all();
};

}  // namespace zelmor::gallery
