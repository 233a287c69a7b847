/*
 * Builds a centred line of a dot, a state text and a mode chip. showState() is its single way in:
 * it stores the state and the mode in the row, then updates the children. The dot, the chip and
 * the text's style read the state back from the row instead of keeping copies, so it has to be
 * stored before they are repainted.
 */
#include "ui/desktop/home/status_row.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

// Both states in between share amber. Disconnected leaves the switch and takes the neutral colour
// at the end.
QColor dotColour(HeroState state) {
  switch (state) {
    case HeroState::connecting:
    case HeroState::disconnecting:
      return Palette::amber();
    case HeroState::connected:
      return statusGreen();
    case HeroState::failed:
      return Palette::red();
    case HeroState::disconnected:
      break;
  }
  return Palette::textTertiary();
}

// The switch has no default label, so the compiler can warn when a state is added and not handled
// here.
QString statusText(HeroState state) {
  switch (state) {
    case HeroState::connecting:
      return L10n::vPNStatusConnecting();
    case HeroState::connected:
      return L10n::vPNStatusConnected();
    case HeroState::disconnecting:
      return L10n::vPNStatusDisconnecting();
    case HeroState::failed:
      return L10n::vPNStatusFailed();
    case HeroState::disconnected:
      break;
  }
  return L10n::vPNStatusDisconnected();
}

}  // namespace

// Nested in the row so that it can read the row's private state when it paints.
class StatusRow::Dot : public QWidget {
public:
  explicit Dot(StatusRow* row) : _row(row) { setFixedSize(8, 8); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColour(_row->_state));
    painter.drawEllipse(QRectF(rect()));
  }

private:
  StatusRow* _row;
};

// A capsule of a shield and the mode's title.
class StatusRow::Chip : public QWidget {
public:
  static constexpr qreal padding = 10;
  static constexpr qreal iconSize = 14;
  static constexpr qreal gap = 5;

  explicit Chip(StatusRow* row) : _row(row) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

  void setText(const QString& text) {
    _text = text;
    setAccessibleName(text);
    // The width follows the text, so a longer or shorter mode title needs a new layout.
    updateGeometry();
    // Repaints even when the text is the same: showState() relies on this to bring in the chip's
    // colours after a change of state.
    update();
  }
  QString text() const { return _text; }

  QSize sizeHint() const override {
    // The fixed parts take 2 * 10 + 14 + 5 = 39; a text 60.2 wide makes 99.2, rounded up to 100 so
    // that its end isn't cut.
    const qreal width = 2 * padding + iconSize + gap + QFontMetricsF(font()).horizontalAdvance(_text);
    return QSize(static_cast<int>(std::ceil(width)), 24);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read from the row at paint time, so the fill and the foreground switch together.
    const bool lit = _row->_state == HeroState::connected;
    const QColor foreground = lit ? QColor(Qt::white) : Palette::textSecondary();
    QPainterPath capsule;
    const QRectF box(rect());
    // A radius of half the height makes the ends round: 12 for the chip's 24.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, lit ? statusGreen() : Palette::elevated());
    const QRectF icon(padding, (box.height() - iconSize) / 2, iconSize, iconSize);
    MaterialIcon::paint(painter, QStringLiteral("shield"), icon, foreground);
    painter.setFont(font());
    painter.setPen(foreground);
    // The text starts at 10 + 14 + 5 = 29 and may run to the chip's right edge.
    painter.drawText(QRectF(icon.right() + gap, 0, box.width() - icon.right() - gap, box.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, _text);
  }

private:
  // Hides QWidget::font(), so sizeHint() and paintEvent() use the same font and the measured width
  // fits the drawn text.
  static QFont font() { return DesktopTheme::textFont(12, 600); }

  StatusRow* _row;
  QString _text;
};

StatusRow::StatusRow(QWidget* parent) : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  // Equal stretches at both ends keep the group centred as the texts change.
  line->addStretch();
  _dot = new Dot(this);
  line->addWidget(_dot);
  line->addSpacing(8);
  // The style is a function that looks at the row's current state, so the failed colour needs no
  // separate call.
  _text = new StyledText({}, [this] {
    return TextStyle{15, 400, 1.45, _state == HeroState::failed ? Palette::coralText() : Palette::ink()};
  });
  _text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  line->addWidget(_text);
  line->addSpacing(10);
  _chip = new Chip(this);
  line->addWidget(_chip);
  line->addStretch();
}

void StatusRow::showState(const ConnectionController& controller, HeroState state) {
  // Stored first, as the updates below lead to code that reads it.
  _state = state;
  _mode = chipModeOf(controller);
  _text->setText(statusText(state));
  _chip->setText(connection_mode::title(_mode));
  _dot->update();
  // The colour depends on the state and not just on the words, so the text is repainted
  // explicitly.
  _text->update();
}

QString StatusRow::text() const {
  return _text->text();
}

QString StatusRow::chipText() const {
  return _chip->text();
}

}  // namespace zelmor
