#pragma once

#include <QWidget>

namespace zelmor {

class DSwitch;
class DoneRow;
class Kbd;
class TrayPicture;

// The wizard's last step: the heading, a picture of the tray with the app's icon, how to keep the
// icon in sight, and a card with the two launch switches and the global hotkey. The switches
// write their settings at each toggle and follow the stored values: the card is brought up to
// date whenever the desktop settings change.
class DoneStep : public QWidget {
  Q_OBJECT

public:
  explicit DoneStep(QWidget* parent = nullptr);

  DSwitch* startSwitch() const { return _start; }
  DSwitch* connectSwitch() const { return _connect; }
  Kbd* hotkey() const { return _hotkey; }
  TrayPicture* tray() const { return _tray; }

private:
  void refresh();

  TrayPicture* _tray;
  DSwitch* _start;
  DSwitch* _connect;
  DoneRow* _hotkeyRow;
  Kbd* _hotkey;
};

}  // namespace zelmor
