#pragma once

#include <QWidget>

#include "core/runtime/timer.h"

namespace zelmor {

// A short message near the bottom of the window, over everything, that goes by itself after
// `shownFor`; a newer message replaces it. It takes no input.
class WindowMessage : public QWidget {
  Q_OBJECT

public:
  static constexpr Clock::Duration shownFor = std::chrono::milliseconds(1800);

  // Shows the text over the window of `context`.
  static WindowMessage* show(QWidget* context, const QString& text);

  QString text() const { return _text; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  WindowMessage(QWidget* window, const QString& text);
  void place();

  QString _text;
  Timer _timer;
};

}  // namespace zelmor
