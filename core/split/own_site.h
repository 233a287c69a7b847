#pragma once

#include <QDateTime>
#include <QString>

namespace zelmor {

// A site the user listed in one mode.
struct OwnSite {
  QString domain;  // normalised (SplitTunneling::normalizeDomain)
  bool includeSubdomains = true;
  QDateTime addedAt;                          // local time
  QString source = QStringLiteral("manual");  // where it came from; "manual" when typed

  bool operator==(const OwnSite&) const = default;
};

}  // namespace zelmor
