/*
 * Registers the resource fonts through a function-local static, so later calls return the first
 * count.
 */
#include "ui/fonts.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace zelmor {

int Fonts::install() {
  static const int installed = [] {
    int count = 0;
    QDirIterator files(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      // A rejected font gives -1; it is left uncounted and the rest still load.
      if (QFontDatabase::addApplicationFont(files.next()) >= 0) {
        ++count;
      }
    }
    return count;
  }();
  return installed;
}

}  // namespace zelmor
