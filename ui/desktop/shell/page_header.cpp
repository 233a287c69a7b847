/*
 * Joins the title and the search field in one row. The title is kept as a function, so its text
 * can be made again in a new language.
 */
#include "ui/desktop/shell/page_header.h"

#include <QEvent>
#include <QHBoxLayout>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/shell/search_field.h"

namespace zelmor {

// The text is made by calling the stored title, which works because that member is declared first
// and so initialised first.
PageHeader::PageHeader(Title title, QWidget* parent)
    : QWidget(parent),
      _title(std::move(title)),
      _text(new StyledText(_title(), &DS::pageTitle, this)),
      _search(new SearchField(this)) {
  setObjectName(QStringLiteral("pageHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  _text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(_text, 1, Qt::AlignVCenter);
  row->addWidget(_search, 0, Qt::AlignVCenter);
}

QString PageHeader::title() const {
  return _text->text();
}

void PageHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _text->setText(_title());
  QWidget::changeEvent(event);
}

}  // namespace zelmor
