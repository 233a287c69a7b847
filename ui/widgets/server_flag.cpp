#include "ui/widgets/server_flag.h"

#include <QPainter>
#include <cmath>

#include "core/servers/server_flags.h"
#include "ui/widgets/flag_asset.h"
#include "ui/widgets/flag_image.h"
#include "ui/widgets/flag_painter.h"

namespace zelmor {

ServerFlag::ServerFlag(ServerPtr server, qreal diameter, bool ring, QWidget* parent)
    : QWidget(parent), _server(std::move(server)), _diameter(diameter), _ring(ring) {
  setFixedSize(sizeHint());
  const QString code = Server::codeOf(_server->country);
  _asset = flagAsset(code.isEmpty() ? _server->country : code);
  _placeholderCode = code;
  if (!_asset && _server->flag) {
    connect(&ServerFlags::loaded(), &ChangeCounter::valueChanged, this, [this] { refresh(); });
    refresh();
  }
}

QSize ServerFlag::sizeHint() const {
  const int side = static_cast<int>(std::ceil(_diameter));
  return QSize(side, side);
}

ServerFlag::Content ServerFlag::content() const {
  if (_asset) return Content::asset;
  // Bytes that do not decode show the placeholder, never an empty circle.
  if (!_bytes.isEmpty() && !_decoded.isNull()) return Content::image;
  return Content::placeholder;
}

void ServerFlag::refresh() {
  // Asking for the bytes starts their loading when they are not in memory.
  const std::optional<QByteArray> bytes = ServerFlags::image(*_server->flag);
  if (!bytes || *bytes == _bytes) return;
  _bytes = *bytes;
  _decodedSide = 0;
  // Decoded now at the size last drawn (or the logical one), so that `content` knows at once
  // whether the bytes make a picture; a paint at another pixel size decodes once more.
  picture(_paintedSide > 0 ? _paintedSide : static_cast<int>(std::ceil(_diameter)));
  update();
}

const QImage& ServerFlag::picture(int side) {
  if (_decodedSide != side) {
    _decoded = FlagImage::decode(_bytes, side);
    _decodedSide = side;
    ++_decodes;
  }
  return _decoded;
}

void ServerFlag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box(0, 0, _diameter, _diameter);
  const FlagPainter::Ring ring = _ring ? FlagPainter::Ring::over : FlagPainter::Ring::none;
  _paintedSide = static_cast<int>(std::ceil(_diameter * FlagImage::pixelRatio(painter)));
  if (_asset) {
    FlagPainter::paintImage(painter, box, FlagImage::asset(*_asset, _paintedSide), ring);
  } else if (!_bytes.isEmpty() && !picture(_paintedSide).isNull()) {
    FlagPainter::paintImage(painter, box, _decoded, ring);
  } else {
    // No bytes yet, or bytes that make no picture: never an empty circle.
    FlagPainter::paintPlaceholder(painter, box, _placeholderCode, ring);
  }
}

}  // namespace zelmor
