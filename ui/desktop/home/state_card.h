#pragma once

#include <QWidget>

namespace zelmor {

class StyledText;

// The card under the session timer: which one shows follows the connection's look and failure.
enum class StateCardKind { protected_, exposed, blocked, failed };

// What every state card does: it refreshes its values in place when the controller notifies and
// its traffic values on the sampler's tick.
class StateCard : public QWidget {
  Q_OBJECT

public:
  using QWidget::QWidget;

  virtual StateCardKind kind() const = 0;
  virtual void refresh() = 0;
  // The one-second tick: only the cards that show live values repaint.
  virtual void tick() {}

protected:
  void changeEvent(QEvent* event) override;
  // The two parts of a warning card's heading: the red warning icon, and the title in the coral
  // text colour, bold (its text is set by the card).
  static QWidget* warningIcon();
  static StyledText* warningTitle();
};

}  // namespace zelmor
