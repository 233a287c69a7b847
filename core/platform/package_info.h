#pragma once

#include <QString>

namespace zelmor {

// What the installed package says of itself: the version text and the build's integer number.
class PackageInfo {
public:
  static QString version();
  static int buildNumber();
};

}  // namespace zelmor
