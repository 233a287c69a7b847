/*
 * Builds a card with a heading, a link and a scrolling list, and keeps its rows in step with
 * quickServers(). The constructor lays out the widgets once with empty texts; refresh() then fills
 * them and runs again after a controller change, a language change or a change of favourites. Row
 * widgets are matched to the new list by position, so a row may come to show another server.
 */
#include "ui/desktop/home/server_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/home/quick_server_row.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

class Chevron : public QWidget {
public:
  Chevron() { setFixedSize(16, 16); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The accent colour is read at paint time, so a repaint picks up a changed palette.
    MaterialIcon::paint(painter, QStringLiteral("chevron_right"), QRectF(rect()), Palette::accent());
  }
};

}  // namespace

ServerPanel::ServerPanel(ConnectionController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(0, 0, 0, 0);
  _heading = new StyledText({}, [] { return DS::section(); });
  heading->addWidget(_heading, 1);
  _allServers = new HoverTile(HoverTile::Options{
      [] { DesktopNav::go(DesktopPage::servers); }, {}, {}, false, 6, QMargins(6, 2, 4, 2), {}});
  auto* link = new QWidget;
  auto* linkLine = new QHBoxLayout(link);
  linkLine->setContentsMargins(0, 0, 0, 0);
  linkLine->setSpacing(2);
  _allServersText = new StyledText({}, [] { return DS::link(); });
  linkLine->addWidget(_allServersText);
  linkLine->addWidget(new Chevron);
  _allServers->setContent(link);
  _allServers->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  heading->addWidget(_allServers);
  column->addLayout(heading);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* listHost = new QWidget;
  listHost->setAutoFillBackground(false);
  _list = new QVBoxLayout(listHost);
  _list->setContentsMargins(0, 0, 0, 0);
  _list->setSpacing(2);
  // The stretch stays the last item: refresh() inserts rows before it, which keeps a short list
  // packed at the top.
  _list->addStretch();
  scroll->setWidget(listHost);
  // The scroll area fills its widget's background; the card's shows through instead.
  listHost->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  column->addWidget(scroll, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 12, 16, 12)));

  // Having the panel as context ends the connection with it, so the lambda can't run on a deleted
  // panel.
  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  refresh();
}

void ServerPanel::refresh() {
  _heading->setText(L10n::desktopHomeServer());
  _allServers->setAccessibleName(L10n::desktopHomeAllServers());
  _allServersText->setText(L10n::desktopHomeAllServers());
  std::vector<QuickRow> rows = quickServers(_controller);
  // Surplus rows go from the end: with six rows and four wanted, indexes 5 and 4 go. Hiding comes
  // first because deleteLater() alone would leave the widget visible until the event loop runs.
  while (_rows.size() > rows.size()) {
    // Later: the row may be the one whose click led here.
    _rows.back()->hide();
    _rows.back()->deleteLater();
    _rows.pop_back();
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i < _rows.size()) {
      // An equal row is still refreshed, because a language change comes through here too and
      // leaves the row's data the same.
      if (_rows[i]->row() == rows[i]) {
        _rows[i]->refresh();
      } else {
        // Moving is fine here: this entry of the local list is not read again.
        _rows[i]->setRow(std::move(rows[i]));
      }
      continue;
    }
    // The row's signal is connected queued, so the row finishes its own handler before the list is
    // changed under it.
    auto* row = new QuickServerRow(std::move(rows[i]), _controller, false);
    // A star's change moves rows between favourite and recent.
    connect(
        row, &QuickServerRow::favoritesChanged, this, [this] { refresh(); }, Qt::QueuedConnection);
    // Indexes in the layout and in _rows match, as new rows are added at the end of both.
    _list->insertWidget(static_cast<int>(i), row);
    _rows.push_back(row);
  }
}

void ServerPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
