#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelmor {

// The IP check's verdict: a box tinted with the verdict's colour at 10 % holding an eye (crossed
// out while protected) and the verdict text, in `greenText` or `coralText`; under it, the device's
// own address struck through when one is given.
class VerdictBox : public QWidget {
  Q_OBJECT

public:
  VerdictBox(bool protectedNow, const QString& text, std::optional<QString> struck,
             std::function<QColor()> tint, QWidget* parent = nullptr);

  std::optional<QString> struck() const { return _struck; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool _protected;
  QString _text;
  std::optional<QString> _struck;
  std::function<QColor()> _tint;
};

}  // namespace zelmor
