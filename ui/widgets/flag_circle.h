#pragma once

#include <QWidget>
#include <optional>

namespace zelmor {

// The carried flag of a bare country code (or English name) in a circle of the given diameter, or
// the globe icon when there is none. With `ring` a 1-pixel `flagRing` border lies under the
// content, as part of the circle's background.
class FlagCircle : public QWidget {
  Q_OBJECT

public:
  FlagCircle(const std::optional<QString>& code, qreal diameter, bool ring, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The carried flag shown; none: the globe.
  std::optional<QString> asset() const { return _asset; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<QString> _asset;
  qreal _diameter;
  bool _ring;
};

}  // namespace zelmor
