#pragma once

#include <QWidget>

class QLineEdit;

namespace zelmor {

// A one-line text field of the add dialogs: a rounded box with a hairline border (accent while it
// has the focus), an optional icon in front and the edit line.
class TextBox : public QWidget {
  Q_OBJECT

public:
  static constexpr int boxHeight = 40;

  TextBox(const QString& placeholder, const QString& icon = {}, QWidget* parent = nullptr);

  QLineEdit* edit() const { return _edit; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString _icon;
  QLineEdit* _edit;
};

}  // namespace zelmor
