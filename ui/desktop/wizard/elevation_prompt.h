#pragma once

#include <QWidget>

namespace zelmor {

class Mascot;

// A picture of the system's elevation prompt that the permission step shows before the system
// asks: a header band in the accent tint with the prompt's title and question, the happy mascot
// beside the app's name and publisher, and the two answers side by side. It is 260 wide, on the
// page colour with a hairline border, the card shadow and radius 10; it takes no input.
class ElevationPrompt : public QWidget {
  Q_OBJECT

public:
  static constexpr int promptWidth = 260;
  static constexpr int mascotSide = 28;

  explicit ElevationPrompt(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _title;
  QString _question;
  QString _publisher;
  QString _yes;
  QString _no;
  Mascot* _mascot;
};

}  // namespace zelmor
