#pragma once

#include <QAbstractButton>
#include <functional>

#include "ui/widgets/tween.h"

namespace zelmor {

// The desktop switch: an optional caption label, a gap of 10 and a 42 × 24 track with a white
// knob at its end when on and its start when off (ends follow the text direction); colour and
// knob move over 160 ms, eased out. A tap anywhere on the row asks `onChanged` for the negated
// value; the switch keeps its value until the caller sets the new one. Without `onChanged` it is
// disabled. Accessibility sees a checkable toggle with its on and enabled states.
class DSwitch : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int trackWidth = 42;
  static constexpr int trackHeight = 24;
  static constexpr int labelGap = 10;

  DSwitch(bool value, std::function<void(bool)> onChanged, const QString& label = {},
          QWidget* parent = nullptr);

  bool value() const { return isChecked(); }
  // The caller's rebuild with a new value: the knob moves there.
  void setValue(bool value);
  // The caller's rebuild with a new label.
  void setLabel(const QString& label);
  // The track's rectangle in the widget.
  QRectF trackRect() const;
  // Where the knob is now, 0 at the start and 1 at the end.
  qreal knobPosition() const { return _position.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;
  bool hitButton(const QPoint& position) const override;

private:
  qreal labelWidth() const;

  std::function<void(bool)> _onChanged;
  Tween _position;
};

}  // namespace zelmor
