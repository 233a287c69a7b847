#pragma once

#include <QStringList>
#include <vector>

#include "core/split/own_site.h"

namespace zelmor {

// One mode's choices. Both id lists are sets that keep their insertion order.
struct SplitList {
  QStringList presets;           // ids of presets switched on
  QStringList disabledServices;  // ids of services switched off inside presets
  std::vector<OwnSite> sites;    // newest first

  bool operator==(const SplitList&) const = default;
};

}  // namespace zelmor
