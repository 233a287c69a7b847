#pragma once

#include <QWidget>

namespace zelmor {

class Mascot;

// A 40-pixel picture of the taskbar's notification area in a tinted strip (radius 8), laid to
// the end: the hidden-icons chevron, the app's tray icon (the happy mascot in an accent-bordered
// box), the Wi-Fi icon and the local time as the locale writes it, taken when it is made.
class TrayPicture : public QWidget {
  Q_OBJECT

public:
  static constexpr int stripHeight = 40;
  static constexpr int mascotSide = 18;

  explicit TrayPicture(QWidget* parent = nullptr);

  QString time() const { return _time; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Places {
    QRectF chevron;
    QRectF box;
    QRectF wifi;
    QRectF time;
  };
  Places places() const;

  QString _time;
  Mascot* _mascot;
};

}  // namespace zelmor
