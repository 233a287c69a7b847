#pragma once

#include <QWidget>

namespace zelmor {

// The connection step's warning: "●  " and the text in a deep red (13, semi-bold) on a pill of the
// danger colour at 12 % opacity.
class NoProtectionPill : public QWidget {
  Q_OBJECT

public:
  static constexpr int pillHeight = 28;

  explicit NoProtectionPill(const QString& text, QWidget* parent = nullptr);

  QString shownText() const { return _text; }
  static QColor textColor();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
};

}  // namespace zelmor
