#pragma once

#include <QWidget>

namespace zelmor {

// A key cap 22 high: the label in small bold text, or the return-key icon for "↵". Normal it sits
// on `elevated` with a `hairline` border; on an accent background it is a white veil with white
// text.
class Kbd : public QWidget {
  Q_OBJECT

public:
  static constexpr int capHeight = 22;

  Kbd(const QString& label, bool onAccent, QWidget* parent = nullptr);

  QString label() const { return _label; }
  bool onAccent() const { return _onAccent; }

  // The cap's width for a label.
  static qreal widthFor(const QString& label);
  // Paints a cap into `box` (22 high), wherever a control shows one.
  static void paint(QPainter& painter, const QRectF& box, const QString& label, bool onAccent);
  // Whether the label is drawn as the return-key icon.
  static bool isReturnKey(const QString& label);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _label;
  bool _onAccent;
};

}  // namespace zelmor
