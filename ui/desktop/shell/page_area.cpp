/*
 * Keeps one page at a time inside a PageFade and swaps it when DesktopNav reports another. The
 * swap takes a picture of the old page, deletes the page, builds the new one and hands the picture
 * to the new fade, so the two pages are never alive together. The surface is painted beneath the
 * pages, and a small widget on top restores the rounded corner that they cover.
 */
#include "ui/desktop/shell/page_area.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/shell/page_factory.h"
#include "ui/desktop/shell/page_fade.h"
#include "ui/desktop/shell/status_line.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// Runs clockwise from the bottom left. Qt counts arc angles counter-clockwise from three o'clock,
// so 180 with a sweep of -90 goes from the left side up to the top. For a box at 0.5, 0.5 and
// radius 8 the arc leads from (0.5, 8.5) to (8.5, 0.5).
QPainterPath surfaceShape(const QRectF& box, qreal radius) {
  QPainterPath shape;
  shape.moveTo(box.left(), box.bottom());
  shape.lineTo(box.left(), box.top() + radius);
  shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
  shape.lineTo(box.right(), box.top());
  shape.lineTo(box.right(), box.bottom());
  shape.closeSubpath();
  return shape;
}

// Shapes without text are drawn from the left and mirrored as a whole in a right-to-left language.
void mirrorForRightToLeft(QPainter& painter, const QWidget& view) {
  if (!view.isRightToLeft()) return;
  // Together the two steps map x to width - x: in a view 10 wide, 2 lands on 8. In the other order
  // the picture would end up outside the view.
  painter.translate(view.width(), 0);
  painter.scale(-1, 1);
}

// The hairline along the start and top edges, round at the corner.
QPainterPath edgeLine(const QRectF& box, qreal radius) {
  // Left open, unlike the surface shape, so that stroking it draws nothing along the right and
  // bottom edges.
  QPainterPath edge;
  edge.moveTo(box.left(), box.bottom());
  edge.lineTo(box.left(), box.top() + radius);
  edge.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
  edge.lineTo(box.right(), box.top());
  return edge;
}

// Pages paint over the area's surface; this cuts their top-start corner back to the round one,
// with the window's background outside it and the hairline along it.
class Corner : public QWidget {
public:
  explicit Corner(QWidget* parent) : QWidget(parent) {
    // The widget lies over the page and would otherwise take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, static_cast<int>(PageArea::cornerRadius) + 2,
                static_cast<int>(PageArea::cornerRadius) + 2);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    mirrorForRightToLeft(painter, *this);
    const qreal r = PageArea::cornerRadius;
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    // The shape reaches r past the widget on the right and bottom, so its far edges cut nothing
    // here. What remains is the area outside the arc and a half-pixel strip along both edges.
    outside = outside.subtracted(surfaceShape(QRectF(0.5, 0.5, width() + r, height() + r), r));
    painter.fillPath(outside, DesktopShell::windowBackground());
    painter.setPen(QPen(Palette::hairline(), 1));
    painter.drawPath(edgeLine(QRectF(0.5, 0.5, width(), height()), r));
  }
};

}  // namespace

PageArea::PageArea(QWidget* parent) : QWidget(parent), _page(DesktopNav::page()) {
  setObjectName(QStringLiteral("pageArea"));
  const DesktopScope& scope = DesktopScope::of(this);
  auto* column = new QVBoxLayout(this);
  // Room for the hairline along the top and start edges.
  column->setContentsMargins(1, 1, 0, 0);
  column->setSpacing(0);
  _pages = new QWidget(this);
  auto* stack = new QVBoxLayout(_pages);
  stack->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_pages, 1);
  _status = new StatusLine(scope.controller(), scope.traffic(), _page, this);
  column->addWidget(_status);
  _fade = new PageFade(makeDesktopPage(_page, _pages), QImage(), _pages);
  stack->addWidget(_fade);
  _corner = new Corner(this);
  _corner->raise();
  connect(&DesktopNav::notifier(), &DesktopNav::pageChanged, this, [this](DesktopPage page) { show(page); });
}

PageFade* PageArea::fade() const {
  return _fade;
}

QWidget* PageArea::pageView() const {
  return _fade ? _fade->child() : nullptr;
}

void PageArea::show(DesktopPage page) {
  // Asking for the page already shown keeps it as it is, unless its fade is gone.
  if (page == _page && _fade) return;
  _page = page;
  QImage outgoing;
  if (_fade) {
    // Must come before the delete. A hidden or empty area gives no picture, and the new page then
    // appears without a fade. A grab during a fade includes the older picture still being drawn.
    if (isVisible() && !_fade->size().isEmpty()) outgoing = _fade->grab().toImage();
    delete _fade.data();
  }
  _fade = new PageFade(makeDesktopPage(page, _pages), outgoing, _pages);
  _pages->layout()->addWidget(_fade);
  _fade->show();
  _status->setPage(page);
  _corner->raise();
}

void PageArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  mirrorForRightToLeft(painter, *this);
  // Half a pixel in, the 1-pixel pen fills one row of pixels and does not straddle two.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, 0, 0);
  painter.fillPath(surfaceShape(box, cornerRadius), Palette::screen());
  painter.setPen(QPen(Palette::hairline(), 1));
  painter.drawPath(edgeLine(box, cornerRadius));
}

void PageArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The corner sits at the start edge.
  _corner->move(isRightToLeft() ? width() - _corner->width() : 0, 0);
  _corner->raise();
}

}  // namespace zelmor
