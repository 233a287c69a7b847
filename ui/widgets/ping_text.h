#pragma once

#include <QWidget>

#include "ui/widgets/latency.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// A latency as coloured text on one line, Poppins at the given size and weight 600 with digits in
// equal cells: green below 100 ms, amber up to 299 ms, coral from 300 ms, `ink` at 35 % without a
// value. When the text changes, the old and the new text cross-fade over 250 ms.
class PingText : public QWidget {
  Q_OBJECT

public:
  static constexpr Clock::Duration fadeDuration{250};

  PingText(const Latency& latency, int fontSize, QWidget* parent = nullptr);

  void setLatency(const Latency& latency);
  const Latency& latency() const { return _latency; }

  // The localised "measuring" text while measuring, "—" without a value, else the milliseconds.
  static QString textOf(const Latency& latency);
  static QColor colorOf(const Latency& latency);

  // How far the new text has faded in: 1 at rest.
  double fadeProgress() const { return _fade.value(); }
  QString previousText() const { return _previousText; }

  QFont textFont() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Latency _latency;
  Latency _previous;
  QString _previousText;
  int _fontSize;
  Tween _fade;
};

}  // namespace zelmor
