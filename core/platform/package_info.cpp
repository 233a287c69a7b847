/*
 * Returns the version text and build number fixed by macros at compile time.
 */
#include "core/platform/package_info.h"

#include "core/platform/build_config.h"

namespace zelmor {

QString PackageInfo::version() {
  return QStringLiteral(ZELMOR_VERSION_TEXT);
}

int PackageInfo::buildNumber() {
  return ZELMOR_BUILD_NUMBER;
}

}  // namespace zelmor
