#pragma once

#include <QWidget>

class QScrollArea;

namespace zelmor {

// The card an overlay shows: `white`, rounded, a one-pixel border (`edge` in the dark theme,
// `hairline` in the light one) and a soft shadow, painted inside room of `shadowRoom` kept around
// it. Its content scrolls when the panel is given less height than it needs, so a cap on the
// height never squeezes it; content that scrolls by itself asks for no scrolling.
class DialogPanel : public QWidget {
  Q_OBJECT

public:
  static constexpr int shadowRoom = 40;

  DialogPanel(QWidget* content, qreal radius, bool scrolls = true, QWidget* parent = nullptr);

  QWidget* content() const { return _content; }
  qreal radius() const { return _radius; }
  // The content's height at a width, without the shadow room.
  int contentHeightFor(int width) const;
  // The card's rectangle, without the shadow room.
  QRect cardRect() const;
  // The widget's geometry that puts the card at `card`.
  static QRect aroundCard(const QRect& card);

  static QColor borderColor();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QWidget* _content;
  QScrollArea* _scroll = nullptr;
  qreal _radius;
};

}  // namespace zelmor
