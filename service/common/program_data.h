#pragma once

#include <string>

namespace brenvik {

// The machine's program-data folder, by the rule that the app shares to find the service's logs:
// $ProgramData when set (tests), else /var/lib/zelmor when the process runs as root or that folder
// exists, else the user's XDG state folder ($XDG_STATE_HOME, else ~/.local/state).
std::string programDataDir();

}  // namespace brenvik
