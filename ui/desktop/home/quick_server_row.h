#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/desktop/home/quick_servers.h"

class QHBoxLayout;

namespace zelmor {

class ConnectionController;
class HoverTile;
class Kbd;
class StyledText;

// One quick server as a hover row: a flag (or the lightning badge of the fastest pick), the city
// and a caption of what the row is, the latency (or, under the pointer on a row that is neither
// selected nor compact, a connect hint) and, unless compact, a check on the selected row or a
// favourite star. A click connects, picks the fastest server or switches city by the row's kind.
// `setRow` refreshes it in place, so hover and focus stay.
class QuickServerRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 55;
  static constexpr int compactHeight = 50;
  static constexpr int leadingSize = 28;
  static constexpr int slotWidth = 18;

  QuickServerRow(QuickRow row, ConnectionController& controller, bool compact, QWidget* parent = nullptr);

  const QuickRow& row() const { return _row; }
  bool isCompact() const { return _compact; }
  void setRow(QuickRow row);
  // The texts and the latency again, for a new language or new measurements.
  void refresh();

  QString title() const;
  QString caption() const;
  // The latency's text, or the connect hint while it shows.
  QString trailingText() const;
  bool showsConnectHint() const;
  HoverTile* tile() const { return _tile; }
  // The star of a favourite, recent or city row; none otherwise.
  QWidget* star() const { return _star; }
  // Whether the end slot holds the check mark.
  bool showsCheck() const;

  // What a click on the row does.
  void activate();

signals:
  // The star changed the favourites: the list the row came from is stale.
  void favoritesChanged();

protected:
  void changeEvent(QEvent* event) override;

private:
  void _rebuildLeading();
  void _rebuildSlot();
  void _refreshTrailing();

  QuickRow _row;
  ConnectionController& _controller;
  bool _compact;
  HoverTile* _tile = nullptr;
  QHBoxLayout* _line = nullptr;
  QPointer<QWidget> _leading;
  StyledText* _title = nullptr;
  StyledText* _caption = nullptr;
  StyledText* _ping = nullptr;
  QWidget* _hint = nullptr;
  StyledText* _hintText = nullptr;
  QWidget* _slot = nullptr;
  QPointer<QWidget> _star;
  QPointer<QWidget> _check;
  std::optional<QuickKind> _leadingKind;
  ServerPtr _leadingServer;
  ServerPtr _slotServer;
};

}  // namespace zelmor
