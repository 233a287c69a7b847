#pragma once

#include <QWidget>

#include "ui/widgets/tween.h"

namespace zelmor {

// The strip below the goal grid that says what the chosen goal changes: a tinted strip (radius
// 10) with an accent check and the text in the accent colour (13). It is fully transparent
// without a text and fades in over 160 ms when one comes.
class GoalFeedback : public QWidget {
  Q_OBJECT

public:
  static constexpr int stripHeight = 40;
  static constexpr Clock::Duration fade{160};

  explicit GoalFeedback(const QString& text, QWidget* parent = nullptr);

  QString text() const { return _text; }
  // Empty: the strip fades out (its last text stays under the fade).
  void setText(const QString& text);
  qreal opacity() const { return _opacity.value(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
  QString _painted;
  Tween _opacity;
};

}  // namespace zelmor
