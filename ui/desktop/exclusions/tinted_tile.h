#pragma once

#include <QWidget>

namespace zelmor {

// The square in front of the exclusions page's rows and pane headers: a rounded tile tinted
// green holding an icon, or a letter in bold when there is no icon.
class TintedTile : public QWidget {
  Q_OBJECT

public:
  TintedTile(int size, const QString& icon, const QString& letter = {}, QWidget* parent = nullptr);

  QString icon() const { return _icon; }
  QString letter() const { return _letter; }

  QSize sizeHint() const override { return QSize(_size, _size); }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int _size;
  QString _icon;
  QString _letter;
};

}  // namespace zelmor
