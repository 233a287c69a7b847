#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <optional>

#include "core/servers/server.h"

namespace zelmor {

// A server's flag in a circle of the given diameter: the carried flag of its country, else the
// flag image the server names (from `ServerFlags`, redrawn whenever `loaded` moves), else a
// placeholder with the country code, or the globe when the country is not recognised. With
// `ring` a 1-pixel `flagRing` border lies over the content.
class ServerFlag : public QWidget {
  Q_OBJECT

public:
  enum class Content { asset, image, placeholder };

  ServerFlag(ServerPtr server, qreal diameter, bool ring, QWidget* parent = nullptr);

  QSize sizeHint() const override;

  // What the flag shows now, and the code its placeholder shows (empty: the globe).
  Content content() const;
  QString placeholderCode() const { return _placeholderCode; }
  // How many times network bytes have been decoded.
  int decodeCount() const { return _decodes; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();
  const QImage& picture(int side);

  ServerPtr _server;
  qreal _diameter;
  bool _ring;
  std::optional<QString> _asset;  // the carried flag's code
  QString _placeholderCode;
  QByteArray _bytes;     // the last bytes `ServerFlags` gave
  int _decodedSide = 0;  // the pixel side `_decoded` was made at from `_bytes`; 0: not yet
  int _paintedSide = 0;
  QImage _decoded;
  int _decodes = 0;
};

}  // namespace zelmor
