#pragma once

#include <QWidget>

class QLabel;

namespace zelmor {

class Kbd;

// The card at the foot of the navigation pane: the global hot key's cap with what it does, and
// below it where to change it. It follows the desktop settings.
class HotkeyTip : public QWidget {
  Q_OBJECT

public:
  explicit HotkeyTip(QWidget* parent = nullptr);

  QString keyLabel() const;
  QString anywhereText() const;
  QString tipText() const;

protected:
  void changeEvent(QEvent* event) override;

private:
  void rebuild();

  QWidget* _row;
  Kbd* _key = nullptr;
  QLabel* _anywhere;
  QLabel* _tip;
};

}  // namespace zelmor
