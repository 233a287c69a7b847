#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

// A text link in the link style: the hand pointer, underlined under the pointer; a click runs
// `onTap`.
class LinkText : public QWidget {
  Q_OBJECT

public:
  LinkText(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

  QString text() const { return _text; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString _text;
  std::function<void()> _onTap;
  bool _hovered = false;
  bool _pressed = false;
};

}  // namespace zelmor
