/*
 * Tries the candidate folders in order and returns the first that qualifies; nothing is created or
 * cached here, so each call follows the environment as it is then.
 */
#include "service/common/program_data.h"

#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik {

namespace {

std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

}  // namespace

std::string programDataDir() {
  if (const char* value = std::getenv("ProgramData"); value != nullptr && *value != '\0') return value;
  constexpr const char* kMachineFolder = "/var/lib/zelmor";
  struct stat info {};
  // Root gets the machine folder even before it exists; other users get it once it is a directory.
  if (geteuid() == 0 || (stat(kMachineFolder, &info) == 0 && S_ISDIR(info.st_mode))) return kMachineFolder;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') return state;
  return homeDir() + "/.local/state";
}

}  // namespace brenvik
