#pragma once

#include <QAbstractButton>
#include <functional>

namespace zelmor {

// A filter of the servers page as a pill: its title and the number of servers it admits. The
// selected one is filled in the ink colour with the text inverted.
class FilterChip : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int chipHeight = 32;

  FilterChip(const QString& label, int count, bool selected, std::function<void()> onTap,
             QWidget* parent = nullptr);

  QString label() const { return _label; }
  int count() const { return _count; }
  bool isSelected() const { return _selected; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QString _label;
  int _count;
  bool _selected;
  bool _hovered = false;
};

}  // namespace zelmor
