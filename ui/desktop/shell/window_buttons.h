#pragma once

#include <QWidget>

namespace zelmor {

class CaptionButton;

// The window's buttons at the end of a title bar: minimise, maximise or restore (when asked for),
// close. The wizard's title bar leaves the maximise button out.
class WindowButtons : public QWidget {
  Q_OBJECT

public:
  explicit WindowButtons(bool maximize, QWidget* parent = nullptr);

  CaptionButton* minimizeButton() const { return _minimize; }
  // None without the maximise button.
  CaptionButton* maximizeButton() const { return _maximize; }
  CaptionButton* closeButton() const { return _close; }

private:
  CaptionButton* _minimize;
  CaptionButton* _maximize = nullptr;
  CaptionButton* _close;
};

}  // namespace zelmor
