#pragma once

#include <QString>
#include <QStringList>

namespace zelmor {

// One service of a preset, read-only once loaded. Its id names it in the disabled-service sets,
// so ids are unique across a whole preset asset.
struct SplitService {
  QString id;
  QString title;        // shown as is, in one language
  QStringList domains;  // bare domain names
  QStringList cidrs;    // IP ranges in CIDR notation

  bool operator==(const SplitService&) const = default;
};

}  // namespace zelmor
