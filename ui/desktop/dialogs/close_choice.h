#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <optional>

namespace zelmor {

class TickLine;

// The question the window asks before its first close: keep running in the tray (true, also
// Enter) or quit (false). It takes the focus when it opens. With "remember" ticked (as it starts),
// answering first stores the desktop flags "closeAsked" and "closeToTray" = the answer; unticked,
// nothing is stored. Esc closes it without an answer, and then nothing is stored either.
class CloseChoice : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 420;

  explicit CloseChoice(QWidget* parent = nullptr);

  bool remember() const { return _remember; }
  void setRemember(bool remember);
  void answer(bool toTray);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool _remember = true;
  TickLine* _tick = nullptr;
};

// Opens the close question over the window of `context`: true for the tray, false for quit, none
// for staying.
QCoro::Task<std::optional<bool>> askCloseChoice(QWidget* context);

}  // namespace zelmor
