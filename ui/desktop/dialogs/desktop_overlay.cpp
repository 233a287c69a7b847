#include "ui/desktop/dialogs/desktop_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "ui/desktop/dialogs/dialog_panel.h"
#include "ui/desktop/dialogs/overlay_motion.h"
#include "ui/palette.h"
#include "ui/widgets/easing.h"

namespace zelmor {

DesktopOverlay::DesktopOverlay(QWidget* context, DialogPanel* panel, Motion motion, Placement placement)
    : QWidget(context->window()),
      _panel(panel),
      _placement(std::move(placement)),
      _result(Completion<std::optional<QVariant>>::make()),
      _progress(0, motion.duration, Easing::linear, [this] { frame(); }) {
  setObjectName(QStringLiteral("desktopOverlay"));
  // The dim is what a screen reader finds behind the panel.
  setAccessibleName(QStringLiteral("close"));
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::NoFocus);
  _motion = new OverlayMotion(panel, motion.scaleFrom, this);
  _motion->setProgress(0);
  setGeometry(parentWidget()->rect());
  parentWidget()->installEventFilter(this);
}

DesktopOverlay::~DesktopOverlay() {
  qApp->removeEventFilter(this);
  // Gone with its window before it closed: whoever waits hears that no value came.
  _result->complete(std::nullopt);
}

DesktopOverlay* DesktopOverlay::of(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->parentWidget())
    if (auto* overlay = qobject_cast<DesktopOverlay*>(const_cast<QWidget*>(at))) return overlay;
  return nullptr;
}

QColor DesktopOverlay::dimColor() {
  return Palette::pick(0x6B121626, 0x99000000);
}

void DesktopOverlay::open(QWidget* focus) {
  _previousFocus = QApplication::focusWidget();
  place();
  show();
  raise();
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
  if (!focus) {
    const QList<QWidget*> stops = tabStops();
    focus = stops.isEmpty() ? _panel : stops.first();
  }
  if (focus == _panel) _panel->setFocusPolicy(Qt::StrongFocus);
  focus->setFocus(Qt::PopupFocusReason);
  _progress.animateTo(1);
}

void DesktopOverlay::finish(std::optional<QVariant> value) {
  if (_closing) return;
  _closing = true;
  qApp->removeEventFilter(this);
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  // The fading layer takes no more input: the window is the user's again at once.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus(Qt::PopupFocusReason);
  _progress.animateTo(0);
  // Last: the waiter may go on at once and open the next dialog.
  _result->complete(std::move(value));
}

QCoro::Task<std::optional<QVariant>> DesktopOverlay::closed() {
  const std::shared_ptr<Completion<std::optional<QVariant>>> result = _result;
  co_return co_await wait(result);
}

QRect DesktopOverlay::cardGeometry() const {
  return _panel->cardRect().translated(_panel->mapTo(this, QPoint(0, 0)));
}

void DesktopOverlay::place() {
  setGeometry(parentWidget()->rect());
  const QRect card = _placement(rect(), *_panel);
  _motion->setGeometry(DialogPanel::aroundCard(card));
}

void DesktopOverlay::frame() {
  const double value = _progress.value();
  _motion->setProgress(value);
  update();
  if (_closing && !_progress.isRunning() && value <= 0) deleteLater();
}

void DesktopOverlay::keepFocusInside(QWidget* now) {
  if (_closing || !now || now->window() != window() || isAncestorOf(now)) return;
  // Only the newest open overlay of the window holds the focus.
  const QList<DesktopOverlay*> open = window()->findChildren<DesktopOverlay*>(Qt::FindDirectChildrenOnly);
  if (!open.isEmpty() && open.last() != this && !open.last()->isClosing()) return;
  const QList<QWidget*> stops = tabStops();
  (stops.isEmpty() ? static_cast<QWidget*>(_panel) : stops.first())->setFocus(Qt::PopupFocusReason);
}

QList<QWidget*> DesktopOverlay::tabStops() const {
  QList<QWidget*> stops;
  for (QWidget* at = _panel->nextInFocusChain(); at && at != _panel; at = at->nextInFocusChain()) {
    if (!_panel->isAncestorOf(at)) continue;
    if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(_panel)) stops.append(at);
  }
  return stops;
}

bool DesktopOverlay::focusNextPrevChild(bool next) {
  const QList<QWidget*> stops = tabStops();
  if (stops.isEmpty()) return true;
  const qsizetype at = stops.indexOf(QApplication::focusWidget());
  qsizetype to = 0;
  if (at < 0) {
    to = next ? 0 : stops.size() - 1;
  } else {
    to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
  }
  stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool DesktopOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  if (event->type() == QEvent::ShortcutOverride && !_closing) {
    // Every key pressed in this window while the overlay is open goes to the focused widget as
    // a key, never to a shortcut.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == window()) {
      event->accept();
      return true;
    }
    if (auto* window = qobject_cast<QWindow*>(watched); window && window == this->window()->windowHandle()) {
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DesktopOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor dim = dimColor();
  dim.setAlphaF(dim.alphaF() * Easing::easeOut(std::clamp(_progress.value(), 0.0, 1.0)));
  painter.fillRect(rect(), dim);
}

// The dim takes every press and does nothing with it.
void DesktopOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void DesktopOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void DesktopOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void DesktopOverlay::wheelEvent(QWheelEvent* event) {
  event->accept();
}

void DesktopOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    finish();
    return;
  }
  // Keys the panel left alone stop here, short of the window below.
  event->accept();
}

}  // namespace zelmor
