/*
 * Turns plain text into a small rich-text block, because a label's plain text offers no line
 * height, and keeps the original string for plainText() and the accessible name.
 */
#include "ui/desktop/wizard/wrapped_text.h"

#include "ui/palette.h"

namespace zelmor {

WrappedText::WrappedText(const QString& text, const TextStyle& style, QWidget* parent,
                         Qt::Alignment alignment)
    : QLabel(parent), _plain(text) {
  setFont(style.font());
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, style.color ? *style.color : Palette::ink());
  setPalette(colours);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setAlignment(alignment | Qt::AlignTop);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setText(markup(text, style.lineHeight, alignment));
  setAccessibleName(text);
}

QString WrappedText::markup(const QString& text, qreal lineHeight, Qt::Alignment alignment) {
  const QString align = alignment & Qt::AlignHCenter ? QStringLiteral(" align=\"center\"") : QString();
  // A line height of 1.45 becomes 145%. Text such as "<b>" is escaped and substituted last, so a
  // "%1" inside it stays as written.
  return QStringLiteral("<div%1 style=\"line-height:%2%\">%3</div>")
      .arg(align)
      .arg(qRound(lineHeight * 100))
      .arg(text.toHtmlEscaped());
}

}  // namespace zelmor
