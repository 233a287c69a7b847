#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class SearchField;
class StyledText;

// The row on top of every page: the page's title in the page-title style, taking the free width,
// then the search field that opens the command palette. The title is read again when the language
// changes.
class PageHeader : public QWidget {
  Q_OBJECT

public:
  using Title = std::function<QString()>;

  explicit PageHeader(Title title, QWidget* parent = nullptr);

  QString title() const;
  SearchField* searchField() const { return _search; }

protected:
  void changeEvent(QEvent* event) override;

private:
  Title _title;
  StyledText* _text;
  SearchField* _search;
};

}  // namespace zelmor
