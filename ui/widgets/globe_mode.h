#pragma once

namespace zelmor {

// What the dot globe shows: nothing in progress, a connection being made or ended, a connection
// up, the last attempt failed. `protected_` carries an underscore only because `protected` is a
// keyword.
enum class GlobeMode { idle, spinning, protected_, failed };

}  // namespace zelmor
