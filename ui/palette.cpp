/*
 * Resolves each colour role to its light or dark value at the moment of the call, through pick()
 * and the shared _dark flag. A colour already obtained does not follow a later theme change; code
 * that keeps one has to ask again.
 */
#include "ui/palette.h"

namespace zelmor {

// Values are written as AARRGGBB and read with fromRgba, which keeps the alpha byte; the QColor
// constructor taking a QRgb would ignore it and make the translucent roles opaque.
QColor Palette::pick(QRgb light, QRgb dark) {
  return QColor::fromRgba(_dark ? dark : light);
}

// clang-format off
QColor Palette::ink()           { return pick(0xFF2A2A2A, 0xFFF2F4FF); }
// In the light theme this is the ink at alpha 0x94, about 58%, so it blends with what lies
// beneath; the dark value is opaque.
QColor Palette::textSecondary() { return pick(0x942A2A2A, 0xFFA3AAC6); }
QColor Palette::textTertiary()  { return pick(0x662A2A2A, 0xFF6B7290); }
QColor Palette::hairline()      { return pick(0x122A2A2A, 0xFF262B40); }
// Fully transparent in the light theme, so an edge shows in the dark one alone, as white at about
// 6%.
QColor Palette::edge()          { return pick(0x00000000, 0x0FFFFFFF); }
QColor Palette::accent()        { return pick(0xFF3E5EFF, 0xFF5B7BFF); }
QColor Palette::accentLight()   { return pick(0xFF6589FF, 0xFF8AA4FF); }
QColor Palette::accentSoft()    { return pick(0xFF91A8FC, 0xFF3C4FA0); }
QColor Palette::accentTint()    { return pick(0xFFEEF1FF, 0xFF1B2550); }
QColor Palette::violet()        { return pick(0xFF7C5CFF, 0xFF9D85FF); }
QColor Palette::graphite()      { return pick(0xFF2B3040, 0xFF6E79A3); }
QColor Palette::amber()         { return pick(0xFFF2991A, 0xFFFFB547); }
QColor Palette::amberText()     { return pick(0xFFB86A00, 0xFFFFC56E); }
QColor Palette::coral()         { return pick(0xFFFF6E6E, 0xFFFF7A7A); }
QColor Palette::coralText()     { return pick(0xFFC2383A, 0xFFFF8F8F); }
QColor Palette::red()           { return pick(0xFFE3574F, 0xFFFF7A7A); }
QColor Palette::green()         { return pick(0xFF21BF5C, 0xFF2FD673); }
QColor Palette::greenText()     { return pick(0xFF157A3C, 0xFF5BE596); }
QColor Palette::screen()        { return pick(0xFFFFFFFF, 0xFF0B0E1A); }
// Names a role rather than a fixed colour: in the dark theme it is a dark navy, so content that
// must stay white needs a literal.
QColor Palette::white()         { return pick(0xFFFFFFFF, 0xFF161A2B); }
QColor Palette::surface()       { return pick(0xFFF3F1F2, 0xFF0B0E1A); }
QColor Palette::elevated()      { return pick(0xFFF3F1F2, 0xFF232941); }
QColor Palette::raised()        { return pick(0xFFFFFFFF, 0xFF2E3554); }
QColor Palette::group()         { return pick(0xFFF3F1F2, 0xFF161A2B); }
QColor Palette::groupRow()      { return pick(0xFFFFFFFF, 0xFF232941); }
QColor Palette::shadow()        { return pick(0xFF2A2A2A, 0xFF000000); }
QColor Palette::dim()           { return pick(0x6B121626, 0x99000000); }
QColor Palette::toggleOff()     { return pick(0xFFE5E5EA, 0x29FFFFFF); }
QColor Palette::toast()         { return pick(0xEB2A2A2A, 0xF52E3554); }
QColor Palette::flagRing()      { return pick(0x0F2A2A2A, 0x1AFFFFFF); }
// clang-format on

QLinearGradient Palette::accentGradient(const QRectF& box) {
  // Both ends share one x, which makes the gradient vertical. The points are in the box's own
  // coordinates, so the box passed must be the one being filled.
  QLinearGradient gradient(box.center().x(), box.top(), box.center().x(), box.bottom());
  gradient.setColorAt(0, pick(0xFF6589FF, 0xFF6E8BFF));
  gradient.setColorAt(1, pick(0xFF5079FF, 0xFF4A63FF));
  return gradient;
}

const std::vector<Palette::Role>& Palette::roles() {
  // Holds the functions' addresses, not colours, so the table can be built once and still give the
  // current theme's values. A new role has to be added here by hand to be listed.
  static const std::vector<Role> table = {
      {"ink", &ink},
      {"textSecondary", &textSecondary},
      {"textTertiary", &textTertiary},
      {"hairline", &hairline},
      {"edge", &edge},
      {"accent", &accent},
      {"accentLight", &accentLight},
      {"accentSoft", &accentSoft},
      {"accentTint", &accentTint},
      {"violet", &violet},
      {"graphite", &graphite},
      {"amber", &amber},
      {"amberText", &amberText},
      {"coral", &coral},
      {"coralText", &coralText},
      {"red", &red},
      {"green", &green},
      {"greenText", &greenText},
      {"screen", &screen},
      {"white", &white},
      {"surface", &surface},
      {"elevated", &elevated},
      {"raised", &raised},
      {"group", &group},
      {"groupRow", &groupRow},
      {"shadow", &shadow},
      {"dim", &dim},
      {"toggleOff", &toggleOff},
      {"toast", &toast},
      {"flagRing", &flagRing},
  };
  return table;
}

}  // namespace zelmor
