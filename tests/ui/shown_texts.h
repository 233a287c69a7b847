#pragma once

#include <QStringList>
#include <QWidget>

namespace zelmor::testing {

// The accessible texts of every widget shown under `root`: what a reader of the screen hears, and
// the texts the painted controls give.
inline QStringList shownTexts(const QWidget& root) {
  QStringList texts;
  for (const QWidget* widget : root.findChildren<QWidget*>())
    if (widget->isVisibleTo(&root) && !widget->accessibleName().isEmpty()) texts << widget->accessibleName();
  return texts;
}

}  // namespace zelmor::testing
