/*
 * Builds the icon from whichever of the listed sizes exist as resources, skipping absent ones.
 */
#include "runner/app_icon.h"

#include <QFile>

namespace zelmor {

QIcon AppIcon::make() {
  QIcon icon;
  for (const int size : sizes) {
    const QString file = QStringLiteral(":/runner/icon/app_icon_%1.png").arg(size);
    if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
  }
  return icon;
}

}  // namespace zelmor
