/*
 * Puts a heading and an optional trailing widget in one row, and names the row after its text for
 * accessibility.
 */
#include "ui/desktop/kit/group_label.h"

#include <QHBoxLayout>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"

namespace zelmor {

GroupLabel::GroupLabel(const QString& text, QWidget* trailing, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 14, 0, 8);
  row->setSpacing(0);
  // Stretch 1 gives the text the spare width, which pushes the trailing widget to the end.
  row->addWidget(new StyledText(text, DS::section, this), 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  setAccessibleName(text);
}

}  // namespace zelmor
