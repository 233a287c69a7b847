#pragma once

#include <QWidget>

namespace zelmor {

// The session's running time, large, with every digit in a cell as wide as the widest digit, so
// the figure keeps its width while it counts. Greyed out while the tunnel is not up.
class SessionTimer : public QWidget {
  Q_OBJECT

public:
  SessionTimer(QWidget* parent = nullptr);

  QString text() const { return _text; }
  bool isLit() const { return _lit; }
  void showTime(const QString& text, bool lit);

  static QFont font();
  // The width a text takes in the timer's font.
  static qreal widthOf(const QString& text);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
  bool _lit = false;
};

}  // namespace zelmor
