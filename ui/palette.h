#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>
#include <QRgb>
#include <functional>
#include <vector>

namespace zelmor {

// A colour that is read when it is painted: a palette role or a pick of a light and a dark value.
using ColorRole = std::function<QColor()>;

// Every colour of the app: each role is a pair of a light-theme and a dark-theme value, and one
// global flag says which of the two is in force. Roles are picked at every read and never cached,
// so a read after the theme flipped gives the other value. Views call them at paint time.
class Palette {
public:
  // Whether the dark theme is in force; false until the theme is first applied.
  static bool dark() { return _dark; }
  // The dark value (32-bit ARGB) while the dark theme is in force, else the light one.
  static QColor pick(QRgb light, QRgb dark);

  static QColor ink();            // main text and icons
  static QColor textSecondary();  // secondary text
  static QColor textTertiary();   // tertiary text, muted icons
  static QColor hairline();       // thin dividers
  static QColor edge();           // card edges (invisible in the light theme)
  static QColor accent();         // primary actions, selection
  static QColor accentLight();    // globe sphere, speed figures
  static QColor accentSoft();     // bursts, route diagram
  static QColor accentTint();     // pale accent background
  static QColor violet();         // second accent
  static QColor graphite();       // placeholder letters, neutral icons
  static QColor amber();          // warning
  static QColor amberText();      // text on or beside amber
  static QColor coral();          // alarm: slow latency, crowded or closed servers, failure
  static QColor coralText();      // text on or beside coral
  static QColor red();            // danger: exposed, blocked and failed states
  static QColor green();          // success: good latency, free servers, split tunnelling on
  static QColor greenText();      // text on or beside green
  static QColor screen();         // screen background
  static QColor white();          // card and sheet background
  static QColor surface();        // behind flag images and the globe sphere
  static QColor elevated();       // inner panels of cards and sheets
  static QColor raised();         // chips and raised rows
  static QColor group();          // background of a group of rows
  static QColor groupRow();       // row inside a group
  static QColor shadow();         // shadow base colour, used with an opacity
  static QColor dim();            // scrim behind dialogs and sheets
  static QColor toggleOff();      // switch track when off
  static QColor toast();          // toast background
  static QColor flagRing();       // thin ring around a country flag

  // The accent gradient filling `box`: from its top centre to its bottom centre.
  static QLinearGradient accentGradient(const QRectF& box);

  // The roles by name, in the order of the design's colour table (the gallery's swatches).
  struct Role {
    const char* name;
    QColor (*read)();
  };
  static const std::vector<Role>& roles();

private:
  friend class AppTheme;  // the one writer of the flag
  static inline bool _dark = false;
};

}  // namespace zelmor
