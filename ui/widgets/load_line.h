#pragma once

#include <QWidget>
#include <optional>

#include "core/servers/server_load.h"
#include "ui/palette.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// A server's load as a row 16 high: with a load class and nothing pending, a people icon and the
// class's title in its text colour; then, filling the rest, a track 5 high in `ink` at 8 % with a
// fill from its start edge (from the right, right to left). The fill is 30 % of the track in `ink`
// at 15 % while a measurement is pending, else the fraction held to 0.06 .. 1 in the class's tint
// (transparent without a class); width and colour move linearly over 300 ms. Without a class
// and without a pending measurement the track is hidden.
class LoadLine : public QWidget {
  Q_OBJECT

public:
  static constexpr int height = 16;
  static constexpr qreal iconSize = 11;
  static constexpr qreal iconGap = 4;
  static constexpr qreal titleGap = 8;
  static constexpr qreal trackHeight = 5;
  static constexpr qreal trackRadius = 3;
  static constexpr Clock::Duration duration{300};

  LoadLine(std::optional<ServerLoad> load, std::optional<double> fraction, bool pending,
           QWidget* parent = nullptr);

  void setLoad(std::optional<ServerLoad> load, std::optional<double> fraction, bool pending);

  // The fill's share of the track that the state aims for, and as painted now.
  static double targetFraction(std::optional<double> fraction, bool pending);
  double fillFraction() const { return _fill.value(); }
  QColor fillColor() const;
  bool showsCaption() const { return _load && !_pending; }
  bool showsTrack() const { return _load || _pending; }
  // The track's rectangle in the widget.
  QRectF trackRect() const;

  static QFont titleFont();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ColorRole fillRole() const;
  qreal captionWidth() const;

  std::optional<ServerLoad> _load;
  std::optional<double> _fraction;
  bool _pending;
  Tween _fill;
  Tween _mix;  // 0: `_fromColor`, 1: `_toColor`
  ColorRole _fromColor;
  ColorRole _toColor;
};

}  // namespace zelmor
