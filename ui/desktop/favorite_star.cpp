/*
 * Draws the star and turns a left click into a change of the favourites. No on/off flag is kept
 * here: painting, the tooltip and the signal all ask ServerShortlist through isOn().
 */
#include "ui/desktop/favorite_star.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/servers/server_shortlist.h"
#include "l10n/l10n.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

FavoriteStar::FavoriteStar(ServerPtr server, QWidget* parent) : QWidget(parent), _server(std::move(server)) {
  setFixedSize(diameter, diameter);
  setCursor(Qt::PointingHandCursor);
  _updateToolTip();
}

// Without a server the star counts as off.
bool FavoriteStar::isOn() const {
  return _server && ServerShortlist::isFavorite(*_server);
}

void FavoriteStar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = isOn();
  MaterialIcon::paint(painter, on ? QStringLiteral("star") : QStringLiteral("star_border"), QRectF(rect()),
                      on ? Palette::amber() : Palette::textTertiary());
}

// Accepting the press keeps it from the parent row and makes the star the receiver of the matching
// release.
void FavoriteStar::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void FavoriteStar::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!_server || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The toggle comes first, because the tooltip, the repaint and the signal's argument all read
  // the new state back from the shortlist.
  ServerShortlist::toggleFavorite(*_server);
  _updateToolTip();
  update();
  emit toggled(isOn());
}

void FavoriteStar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _updateToolTip();
  QWidget::changeEvent(event);
}

void FavoriteStar::_updateToolTip() {
  setToolTip(isOn() ? L10n::serversUnfavorite() : L10n::serversFavorite());
}

}  // namespace zelmor
