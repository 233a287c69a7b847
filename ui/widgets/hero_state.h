#pragma once

namespace zelmor {

// The connection look shared by the globe dial and the desktop pages. The tick ring picks its
// look by the index of a member (0 to 4), so the order matters.
enum class HeroState { disconnected, connecting, connected, disconnecting, failed };

}  // namespace zelmor
