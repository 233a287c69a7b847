#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"
#include "ui/widgets/tween.h"

namespace zelmor {

class DialogPanel;
class OverlayMotion;

// A modal layer over the whole window: the window dimmed, one panel on it, placed by the caller.
// While it is open the keyboard stays in the panel (Tab and Shift+Tab cycle through it), a click
// on the dim does nothing, and the window's shortcuts do nothing: it accepts every shortcut
// override of the window. Esc closes it without a value. It fades in and out over its motion's
// time; closing hands the value back at once, gives the focus back where it was, and the layer
// goes when the fade has run.
class DesktopOverlay : public QWidget {
  Q_OBJECT

public:
  struct Motion {
    Clock::Duration duration;
    qreal scaleFrom = 1;
  };
  // Where the card goes in the overlay's area, given the panel that holds it.
  using Placement = std::function<QRect(const QRect& area, const DialogPanel& panel)>;

  // Lays itself over the window of `context`; the panel becomes its child.
  DesktopOverlay(QWidget* context, DialogPanel* panel, Motion motion, Placement placement);
  ~DesktopOverlay() override;

  // Shows it and moves the focus to `focus` (a widget of the panel), else to the panel's first
  // widget that takes the focus by Tab, else to the panel.
  void open(QWidget* focus = nullptr);
  // Closes it with the value, or without one; only the first call counts.
  void finish(std::optional<QVariant> value = std::nullopt);
  // The value it closed with; none when it closed without one or went with its window.
  QCoro::Task<std::optional<QVariant>> closed();

  bool isClosing() const { return _closing; }
  DialogPanel* panel() const { return _panel; }
  // 0 hidden, 1 fully in.
  double progress() const { return _progress.value(); }
  // The card's rectangle in the overlay's coordinates.
  QRect cardGeometry() const;
  // Places the card again, after its content changed its height.
  void relayout() { place(); }

  // The overlay that holds `widget`; none outside every one.
  static DesktopOverlay* of(const QWidget* widget);
  // The dim over the window: 0x6B121626 in the light theme, 0x99000000 in the dark theme.
  static QColor dimColor();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void place();
  void frame();
  void keepFocusInside(QWidget* now);
  QList<QWidget*> tabStops() const;

  DialogPanel* _panel;
  OverlayMotion* _motion;
  Placement _placement;
  QPointer<QWidget> _previousFocus;
  std::shared_ptr<Completion<std::optional<QVariant>>> _result;
  bool _closing = false;
  Tween _progress;
};

}  // namespace zelmor
