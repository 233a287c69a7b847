#pragma once

#include <QWidget>

#include "core/servers/server_load.h"

namespace zelmor {

// A load class as a pill 22 high in its tint at 12 %: an 11-pixel icon (crossed-out Wi-Fi for
// down, people otherwise), a gap of 4 and the title, Poppins 11 at weight 600, in the class's text
// colour on one line.
class LoadPill : public QWidget {
  Q_OBJECT

public:
  static constexpr int height = 22;
  static constexpr qreal padding = 8;
  static constexpr qreal radius = 11;
  static constexpr qreal iconSize = 11;
  static constexpr qreal iconGap = 4;

  explicit LoadPill(ServerLoad load, QWidget* parent = nullptr);

  ServerLoad load() const { return _load; }
  // The ligature of the icon.
  QString iconName() const;

  static QFont titleFont();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ServerLoad _load;
};

}  // namespace zelmor
