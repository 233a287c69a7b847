#pragma once

#include <QString>

namespace zelmor {

// `except`: the listed traffic goes directly, everything else through the tunnel. `only`: only
// the listed traffic goes through the tunnel. Stored and reported by member name.
enum class SplitMode { except, only };

// "except" or "only".
QString splitModeName(SplitMode mode);
// "only" gives `only`; any other text gives `except`.
SplitMode splitModeNamed(const QString& name);

}  // namespace zelmor
