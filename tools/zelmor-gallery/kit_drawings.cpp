/*
 * Builds the sheets of the desktop control kit, one drawing with one frame for each control and
 * state. makeAll() ties a name and a caption to a small factory through single(), and adds an act
 * where the state depends on the mouse. The act sends mouse events to the widget whose object name
 * is "control", so a factory used with pointerAct() has to give that name. Enabled and disabled
 * are told apart by whether a control is given a callback, and the callbacks do nothing. The list
 * is built once, but the widgets are made only when a factory is called.
 */
#include "tools/zelmor-gallery/kit_drawings.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/kit/setting_row.h"
#include "ui/desktop/kit/sparkline.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/palette.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;

// What pointerAct() does to a control before it is drawn; `none` sends nothing.
enum class Pointer { none, hovered, pressed };

// Sends the enter event straight to the widget, so the picture does not depend on where the real
// cursor is. The same point serves as local, window and global position. sendEvent() returns after
// delivery, so the event can live on the stack.
void hover(QWidget& widget) {
  QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QApplication::sendEvent(&widget, &enter);
}

// Enters first, as a real pointer would, then presses at the centre. No release follows, so the
// control is still held down when the frame is taken.
void press(QWidget& widget) {
  hover(widget);
  const QPointF centre = QRectF(widget.rect()).center();
  // The left button is given twice: once as the button that caused the event, once in the set of
  // buttons held, which for a press includes it.
  QMouseEvent event(QEvent::MouseButtonPress, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

template <typename T>
T* find(QWidget& view) {
  if (auto* direct = qobject_cast<T*>(&view)) return direct;
  return view.findChild<T*>();
}

// A background for a control that lies on the accent, as a primary button's key cap does.
class AccentPlate : public QWidget {
public:
  // Takes over the content through the layout. The margins leave a band of accent around it, 12 px
  // at the sides and 10 px above and below.
  explicit AccentPlate(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(content);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The gradient is made from the current rectangle at each paint, so it spans the plate
    // whatever size the content gives it.
    painter.setBrush(Palette::accentGradient(QRectF(rect())));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// A row of widgets with room around them, on a transparent canvas.
std::unique_ptr<QWidget> row(const QList<QWidget*>& items, int spacing = 12) {
  // The layout is installed on the view, so addWidget() makes the view the parent of each item.
  // Callers can pass widgets fresh from `new`, and deleting the view deletes them too.
  auto view = std::make_unique<QWidget>();
  auto* layout = new QHBoxLayout(view.get());
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(spacing);
  for (QWidget* item : items)
    layout->addWidget(item);
  return view;
}

// Gives the word used in both drawing names and captions. `plain` leaves the switch and shares the
// final return, so each path returns a name; with no default case, a compiler can warn when a new
// kind is not handled.
QString kindName(DButtonKind kind) {
  switch (kind) {
    case DButtonKind::primary:
      return QStringLiteral("primary");
    case DButtonKind::soft:
      return QStringLiteral("soft");
    case DButtonKind::danger:
      return QStringLiteral("danger");
    case DButtonKind::plain:
      break;
  }
  return QStringLiteral("plain");
}

// Wraps a factory without parameters into the form a Drawing takes, ignoring the frame's options,
// as the one frame has no keys. An `act` left out is an empty function.
Drawing single(const QString& name, const QString& caption, std::function<std::unique_ptr<QWidget>()> make,
               std::function<void(QWidget&)> act = {}) {
  return Drawing{
      name, [make = std::move(make)](FrameOptions&) { return make(); }, std::move(act), {{caption, Keys{}}}};
}

std::unique_ptr<QWidget> button(DButtonKind kind, bool enabled, int height) {
  DButton::Options options;
  options.label = QStringLiteral("Connect");
  options.icon = QStringLiteral("power_settings_new");
  options.shortcut = QStringLiteral("Ctrl+K");
  options.kind = kind;
  options.height = height;
  // There is no flag for disabled: a button without onTap is the disabled one.
  if (enabled) options.onTap = [] {};
  auto* control = new DButton(options);
  // The name by which pointerAct() finds the button inside the row.
  control->setObjectName(QStringLiteral("control"));
  // Room below for the primary button's shadow.
  auto view = row({control});
  // Replaces the even 12 px margins that row() has set.
  view->layout()->setContentsMargins(16, 12, 16, 28);
  return view;
}

// Returns the act for a drawing, to be run on the finished view. A view with no child named
// "control" is left as it is, so with a factory such as toggle(), which sets no name, the act
// would do nothing.
std::function<void(QWidget&)> pointerAct(Pointer pointer) {
  return [pointer](QWidget& view) {
    auto* control = view.findChild<QWidget*>(QStringLiteral("control"));
    if (!control) return;
    if (pointer == Pointer::hovered) hover(*control);
    if (pointer == Pointer::pressed) press(*control);
  };
}

// The text has stretch 1 and takes the width that the 28 px icon leaves. The icon is handed the
// colour function itself, not a colour, unlike sparkline(), which reads the accent when the chart
// is made.
QWidget* tileContent(const QString& text) {
  auto* content = new QWidget;
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new TintIcon(QStringLiteral("public"), &Palette::accent, 28));
  layout->addWidget(new StyledText(text, DS::body), 1);
  return content;
}

// `tappable` and `selected` are independent: the first decides only whether there is a callback,
// the second is passed on as it is.
std::unique_ptr<QWidget> tile(bool tappable, bool selected) {
  HoverTile::Options options;
  if (tappable) options.onTap = [] {};
  options.selected = selected;
  options.radius = 10;
  options.padding = QMargins(10, 8, 10, 8);
  auto* control = new HoverTile(options);
  control->setObjectName(QStringLiteral("control"));
  control->setContent(tileContent(QStringLiteral("Amsterdam")));
  // A fixed width keeps the tile from shrinking to its short text.
  control->setFixedWidth(240);
  return row({control});
}

// An empty onChanged stands for a switch with no action, as a missing onTap does for buttons and
// tiles.
std::unique_ptr<QWidget> toggle(bool value, bool enabled) {
  std::function<void(bool)> onChanged;
  if (enabled) onChanged = [](bool) {};
  return row({new DSwitch(value, onChanged, QStringLiteral("Kill switch"))});
}

std::unique_ptr<QWidget> modeTiles(bool filled) {
  QList<QWidget*> tiles;
  // The tiles follow the order of connection_mode::all, while the captions in makeAll() spell out
  // the four modes by hand. A change to the modes needs both.
  for (const ConnectionMode mode : connection_mode::all)
    tiles.append(new ModeTile(mode, 40, filled));
  return row(tiles);
}

std::unique_ptr<QWidget> sparkline(std::vector<double> values) {
  auto* chart = new Sparkline(std::move(values), Palette::accent());
  // With a fixed size, charts of ten values, four and one share the same area and can be compared.
  chart->setFixedSize(160, 40);
  return row({chart});
}

// The switch at the end is on and has an action in both drawings, so only `highlighted` differs
// between them.
std::unique_ptr<QWidget> settingRow(bool highlighted, bool tappable) {
  SettingRow::Options options;
  options.title = QStringLiteral("Start at login");
  options.hint = QStringLiteral("Opens in the tray");
  options.icon = new TintIcon(QStringLiteral("power_settings_new"), &Palette::accent, 32);
  options.trailing = new DSwitch(true, [](bool) {});
  options.highlighted = highlighted;
  if (tappable) options.onTap = [] {};
  auto* control = new SettingRow(options);
  control->setObjectName(QStringLiteral("control"));
  control->setFixedWidth(360);
  return row({control});
}

QList<Drawing> makeAll() {
  QList<Drawing> drawings;
  // Six drawings for each of four kinds, 24 in all. For soft the names run from
  // button-soft-enabled to button-soft-height52. The factories capture `kind` by value, as they
  // run after the loop.
  for (const DButtonKind kind :
       {DButtonKind::primary, DButtonKind::soft, DButtonKind::danger, DButtonKind::plain}) {
    const QString base = QStringLiteral("button-") + kindName(kind);
    drawings.append(single(base + QStringLiteral("-enabled"), kindName(kind) + QStringLiteral(", 40 high"),
                           [kind] { return button(kind, true, 40); }));
    drawings.append(single(
        base + QStringLiteral("-hovered"), kindName(kind) + QStringLiteral(", hovered"),
        [kind] { return button(kind, true, 40); }, pointerAct(Pointer::hovered)));
    drawings.append(single(
        base + QStringLiteral("-pressed"), kindName(kind) + QStringLiteral(", pressed"),
        [kind] { return button(kind, true, 40); }, pointerAct(Pointer::pressed)));
    drawings.append(single(base + QStringLiteral("-disabled"), kindName(kind) + QStringLiteral(", disabled"),
                           [kind] { return button(kind, false, 40); }));
    // The two heights lie one pixel apart, so a difference between these sheets comes from that
    // pixel alone.
    drawings.append(single(base + QStringLiteral("-height51"), kindName(kind) + QStringLiteral(", 51 high"),
                           [kind] { return button(kind, true, 51); }));
    drawings.append(single(base + QStringLiteral("-height52"), kindName(kind) + QStringLiteral(", 52 high"),
                           [kind] { return button(kind, true, 52); }));
  }

  drawings.append(
      single(QStringLiteral("tile-enabled"), QStringLiteral("at rest"), [] { return tile(true, false); }));
  drawings.append(single(
      QStringLiteral("tile-hovered"), QStringLiteral("hovered"), [] { return tile(true, false); },
      pointerAct(Pointer::hovered)));
  drawings.append(single(
      QStringLiteral("tile-pressed"), QStringLiteral("pressed"), [] { return tile(true, false); },
      pointerAct(Pointer::pressed)));
  // The pointer is sent here too, to show how a tile without an action looks under it, next to
  // tile-hovered.
  drawings.append(single(
      QStringLiteral("tile-disabled"), QStringLiteral("no action, hovered"),
      [] { return tile(false, false); }, pointerAct(Pointer::hovered)));
  // Selected and hovered at once, to show how the two looks combine.
  drawings.append(single(
      QStringLiteral("tile-selected"), QStringLiteral("selected, hovered"), [] { return tile(true, true); },
      pointerAct(Pointer::hovered)));

  drawings.append(
      single(QStringLiteral("switch-on"), QStringLiteral("on"), [] { return toggle(true, true); }));
  drawings.append(
      single(QStringLiteral("switch-off"), QStringLiteral("off"), [] { return toggle(false, true); }));
  drawings.append(single(QStringLiteral("switch-disabled"), QStringLiteral("on, no action"),
                         [] { return toggle(true, false); }));
  // The direction is set on the row. Qt hands it down to children that have not set their own, so
  // the switch gets it too.
  drawings.append(single(QStringLiteral("switch-rtl"), QStringLiteral("on, right to left"), [] {
    auto view = toggle(true, true);
    view->setLayoutDirection(Qt::RightToLeft);
    return view;
  }));

  drawings.append(single(QStringLiteral("kbd-normal"), QStringLiteral("normal"), [] {
    return row({new Kbd(QStringLiteral("Ctrl"), false), new Kbd(QStringLiteral("K"), false),
                new Kbd(QStringLiteral("Enter"), false)});
  }));
  drawings.append(single(QStringLiteral("kbd-accent"), QStringLiteral("on accent"),
                         [] { return row({new AccentPlate(new Kbd(QStringLiteral("Ctrl+K"), true))}); }));
  // The same key cap twice, plain and on the accent, so both can be compared in one picture.
  drawings.append(single(QStringLiteral("kbd-return"), QStringLiteral("return key"), [] {
    return row({new Kbd(QStringLiteral("↵"), false), new AccentPlate(new Kbd(QStringLiteral("↵"), true))});
  }));

  drawings.append(single(QStringLiteral("mode-tile-filled"), QStringLiteral("auto, ghost, stealth, turbo"),
                         [] { return modeTiles(true); }));
  drawings.append(single(QStringLiteral("mode-tile-unfilled"), QStringLiteral("auto, ghost, stealth, turbo"),
                         [] { return modeTiles(false); }));

  drawings.append(single(QStringLiteral("sparkline-values"), QStringLiteral("rates"), [] {
    return sparkline({2, 8, 5, 12, 30, 22, 9, 14, 40, 18});
  }));
  // A series whose largest value is 0, the edge case for a chart scaled to its peak.
  drawings.append(single(QStringLiteral("sparkline-zeros"), QStringLiteral("all zeros"), [] {
    return sparkline({0, 0, 0, 0});
  }));
  // A single value has no second point to draw a line to, hence the caption.
  drawings.append(single(QStringLiteral("sparkline-one"), QStringLiteral("one value: nothing"),
                         [] { return sparkline({7}); }));

  drawings.append(single(QStringLiteral("card-enabled"), QStringLiteral("card"), [] {
    auto* card = new DCard(new StyledText(QStringLiteral("Session"), DS::body), QMargins(16, 14, 16, 14));
    card->setFixedWidth(240);
    auto view = row({card});
    // As in button(), the margins of row() are replaced, with more room below (24) than above
    // (12).
    view->layout()->setContentsMargins(16, 12, 16, 24);
    return view;
  }));
  drawings.append(single(QStringLiteral("setting-row-enabled"), QStringLiteral("setting row"),
                         [] { return settingRow(false, true); }));
  drawings.append(single(QStringLiteral("setting-row-highlighted"), QStringLiteral("highlighted"),
                         [] { return settingRow(true, true); }));
  drawings.append(single(QStringLiteral("group-label-enabled"), QStringLiteral("group label"), [] {
    auto* label =
        new GroupLabel(QStringLiteral("Connection"), new StyledText(QStringLiteral("Edit"), DS::link));
    label->setFixedWidth(320);
    return row({label});
  }));
  return drawings;
}

}  // namespace

// Built on the first call; later calls return the same list, so callers may keep the reference.
const QList<Drawing>& KitDrawings::all() {
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
