#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/desktop/command_palette_items.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zelmor {

class CommandPaletteRow;
class ConnectionController;

// The keyboard-first search over the window: one query filters one list of actions (connect to a
// server, optionally through ghost; switch the mode; open a page, the IP check or double VPN;
// export the logs). Down and Up move the selection (it stays within the list), Enter runs the
// selected item, Alt+Enter its second action (else its first), Esc closes; the pointer moving onto
// a row selects it and a click runs it. Every action closes the palette first. Typing puts the
// selection back on the first item.
class CommandPalette : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 484;
  static constexpr int maxHeight = 420;
  static constexpr std::chrono::milliseconds fadeTime{140};
  // The share of the free height above the palette.
  static constexpr double above = 0.275;

  // `root`: the view the palette's follow-ups (a dialog, a connect) are opened over.
  CommandPalette(ConnectionController& controller, QWidget* root, QWidget* parent = nullptr);

  QString query() const;
  void setQuery(const QString& query);
  const std::vector<PaletteItem>& items() const { return _items; }
  int index() const { return _index; }
  void select(int index);
  QList<CommandPaletteRow*> rows() const;

  // Runs the selected item's action (`second`: its second action, else its first).
  void run(bool second);
  void run(const PaletteItem& item, bool second);
  void close();

  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void applyFieldColours();
  void pick(ServerPtr server, std::optional<ConnectionMode> via);
  void mode(ConnectionMode mode);

  ConnectionController& _controller;
  QPointer<QWidget> _root;
  QLineEdit* _field = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _listLayout = nullptr;
  std::vector<PaletteItem> _items;
  QList<CommandPaletteRow*> _rows;
  int _index = 0;
};

// Opens the command palette over the window of `context` (a view below the desktop root);
// completes when it closes. The shell's Ctrl+K and Ctrl+F and the page headers' search open it.
QCoro::Task<> showCommandPalette(QWidget* context);

}  // namespace zelmor
