#pragma once

#include <QLabel>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

// A text that wraps over as many lines as it needs, in a kit text style with its line height.
// Whatever the text holds is shown as text, never as markup. Its look is fixed when it is made:
// the wizard makes its views anew when the theme or the language changes.
class WrappedText : public QLabel {
  Q_OBJECT

public:
  WrappedText(const QString& text, const TextStyle& style, QWidget* parent = nullptr,
              Qt::Alignment alignment = Qt::AlignLeading);

  // The text as given.
  QString plainText() const { return _plain; }

  // The markup that shows `text` in a line height, each character as itself.
  static QString markup(const QString& text, qreal lineHeight, Qt::Alignment alignment);

private:
  QString _plain;
};

}  // namespace zelmor
