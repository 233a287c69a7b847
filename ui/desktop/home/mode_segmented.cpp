/*
 * Shows the stored mode as a row of tiles and writes it back on a click. A click runs `choose`,
 * which stores the mode and then tells the controller; the tiles are not touched there but follow
 * when the controller reports a change and `refresh` reads the setting again. Tiles and modes
 * share one index: `_tiles[i]` belongs to `order[i]`.
 */
#include "ui/desktop/home/mode_segmented.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "core/vpn/protocol_settings.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// Taken from every side: a bar 42 high leaves 36 for the segments.
constexpr int barPadding = 3;

// A segment's content: the mode's tile and title, centred; its look follows the selection.
class SegmentContent : public QWidget {
public:
  SegmentContent(ConnectionMode mode, QWidget* parent = nullptr) : QWidget(parent), _mode(mode) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(6);
    line->addStretch();
    _slot = new QHBoxLayout;
    _slot->setContentsMargins(0, 0, 0, 0);
    line->addLayout(_slot);
    _title = new StyledText({}, [this] {
      // The style reads `_selected` through `this`, so the flag has to be set before the title is
      // updated.
      return TextStyle{13, _selected ? 600 : 400, 1.3, _selected ? Palette::ink() : Palette::textSecondary()};
    });
    line->addWidget(_title, 0);
    line->addStretch();
  }

  void showSelected(bool selected) {
    _selected = selected;
    // Filled only for a chosen auto: a chosen turbo, stealth or ghost keeps the pale tile.
    const bool filled = selected && _mode == ConnectionMode::automatic;
    // The tile is replaced only when its fill changes, or on the first call, when there is none.
    // Going from auto to turbo rebuilds just auto's tile; going from turbo to stealth rebuilds
    // neither.
    if (!_tile || _filled != filled) {
      // Deleting the widget also takes it out of the slot's layout, so the new tile doesn't sit
      // beside it.
      delete _tile;
      _tile = new ModeTile(_mode, 22, filled);
      _tile->setFixedSize(22, 22);
      _slot->addWidget(_tile);
      _filled = filled;
    }
    _title->setText(connection_mode::title(_mode));
    // The weight and colour may have changed while the text stayed the same, so a repaint is asked
    // for explicitly.
    _title->update();
  }

private:
  ConnectionMode _mode;
  QHBoxLayout* _slot = nullptr;
  ModeTile* _tile = nullptr;
  StyledText* _title = nullptr;
  bool _selected = false;
  bool _filled = false;
};

}  // namespace

ModeSegmented::ModeSegmented(ConnectionController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setFixedHeight(barHeight);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
  line->setSpacing(2);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // A copy for the handler, which runs long after the loop has ended.
    const ConnectionMode mode = order[i];
    auto* tile = new HoverTile(
        HoverTile::Options{[this, mode] { choose(mode); }, {}, {}, false, 8, QMargins(), Palette::raised()});
    tile->setContent(new SegmentContent(mode));
    line->addWidget(tile, 1);
    _tiles[i] = tile;
  }
  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  // Also creates the mode tiles and titles, which the segments lack until their first
  // `showSelected`.
  refresh();
}

HoverTile* ModeSegmented::segment(ConnectionMode mode) const {
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == mode) return _tiles[i];
  // For a mode that has no segment; callers must expect null.
  return nullptr;
}

void ModeSegmented::refresh() {
  const ConnectionMode chosen = ProtocolSettings::mode();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const bool selected = order[i] == chosen;
    _tiles[i]->setSelected(selected);
    _tiles[i]->setSelectedColor(Palette::raised());
    _tiles[i]->setAccessibleName(connection_mode::title(order[i]));
    // The cast holds because the constructor gives each tile a `SegmentContent` and nothing else.
    static_cast<SegmentContent*>(_tiles[i]->content())->showSelected(selected);
  }
}

void ModeSegmented::choose(ConnectionMode mode) {
  if (mode == ProtocolSettings::mode()) return;
  // Stored first, so the controller finds the new mode when it is told of the change.
  ProtocolSettings::setMode(mode);
  spawn(_controller.protocolsChanged());
}

void ModeSegmented::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(bar, Palette::elevated());
}

void ModeSegmented::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
