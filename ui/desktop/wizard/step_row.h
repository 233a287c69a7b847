#pragma once

#include <QWidget>

namespace zelmor {

// One step in the wizard's sidebar: a 22-pixel circle beside the step's label. A passed step has
// a green circle with a white check; the current one lies on a raised card with its position in
// white on the accent; a later one shows its position in the muted colour inside a hairline ring.
class StepRow : public QWidget {
  Q_OBJECT

public:
  enum class Place { before, current, after };

  static constexpr int rowHeight = 38;
  static constexpr int circle = 22;

  StepRow(int position, const QString& label, Place place, QWidget* parent = nullptr);

  int position() const { return _position; }
  QString label() const { return _label; }
  Place place() const { return _place; }
  void setPlace(Place place);

  QSize sizeHint() const override { return QSize(184, rowHeight); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int _position;
  QString _label;
  Place _place;
};

}  // namespace zelmor
