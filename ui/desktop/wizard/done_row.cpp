/*
 * Lays out an icon, a text column that takes the spare width, and a trailing control that the row
 * adopts and can swap later.
 */
#include "ui/desktop/wizard/done_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/desktop/kit/wrapped_text.h"
#include "ui/palette.h"

namespace zelmor {

DoneRow::DoneRow(const QString& icon, std::function<QColor()> colour, const QString& title,
                 const QString& note, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _trailing(trailing) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  row->addWidget(new TintIcon(icon, std::move(colour), iconSize, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(new WrappedText(title, TextStyle{13, 500, 1.45, Palette::ink()}, this));
  // An empty note adds no widget, so the title alone is centred in the row.
  if (!note.isEmpty()) texts->addWidget(new WrappedText(note, DS::caption(), this));
  row->addLayout(texts, 1);
  row->setAlignment(texts, Qt::AlignVCenter);
  trailing->setParent(this);
  row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void DoneRow::setTrailing(QWidget* trailing) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->replaceWidget(_trailing, trailing);
  // Deleted only after the layout has let go of it. The new control must therefore be a different
  // widget, and pointers to the old one end here.
  delete _trailing;
  _trailing = trailing;
}

}  // namespace zelmor
