/*
 * Leaves the work to a private layout that holds a single item. addWidget wraps the child in an
 * item and passes it to addItem; after that Qt asks the layout for sizes. Size hints and
 * height-for-width use the same width cap that setGeometry applies when it places the item.
 */
#include "ui/widgets/readable_column.h"

#include <QLayout>
#include <algorithm>
#include <utility>

namespace zelmor {

namespace {

// One item, centred across and capped in width; the height follows the item's own.
class CappedLayout : public QLayout {
public:
  explicit CappedLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~CappedLayout() override { delete _item; }

  void addItem(QLayoutItem* item) override {
    // The layout owns its item, so a second one replaces and frees the first.
    delete _item;
    _item = item;
  }
  int count() const override { return _item ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? _item : nullptr; }
  QLayoutItem* takeAt(int index) override {
    if (index != 0) return nullptr;
    // Ownership passes to the caller; clearing the pointer keeps the destructor from deleting the
    // item too.
    return std::exchange(_item, nullptr);
  }
  Qt::Orientations expandingDirections() const override {
    return _item ? _item->expandingDirections() : Qt::Orientations();
  }

  QSize sizeHint() const override { return capped(_item ? _item->sizeHint() : QSize()); }
  QSize minimumSize() const override { return capped(_item ? _item->minimumSize() : QSize()); }
  QSize maximumSize() const override {
    // The width stays unlimited so that the column can grow past the cap.
    return QSize(QWIDGETSIZE_MAX, _item ? _item->maximumSize().height() : 0);
  }
  bool hasHeightForWidth() const override { return _item && _item->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    // Asks for the width the item will really get: in a column 1000 wide, text wraps at 620.
    return _item ? _item->heightForWidth(std::min(width, ReadableColumn::maxWidth)) : 0;
  }

  void setGeometry(const QRect& area) override {
    QLayout::setGeometry(area);
    if (!_item) return;
    const int width = std::min(area.width(), ReadableColumn::maxWidth);
    // An area 1000 wide leaves 380 over, so the item starts 190 from the left; an area 600 wide is
    // filled completely.
    _item->setGeometry(QRect(area.left() + (area.width() - width) / 2, area.top(), width, area.height()));
  }

private:
  static QSize capped(QSize size) {
    return QSize(std::min(size.width(), ReadableColumn::maxWidth), size.height());
  }

  QLayoutItem* _item = nullptr;
};

}  // namespace

ReadableColumn::ReadableColumn(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new CappedLayout(this);
  layout->addWidget(child);
}

}  // namespace zelmor
