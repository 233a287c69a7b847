#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace brenvik {

// A group of the machine's account database.
struct GroupEntry {
  gid_t id = 0;
  // The users the entry lists; those whose primary group it is are not among them.
  std::vector<std::string> members;
};

// The named group, none when the database has no such group or cannot be read. Safe on any thread.
std::optional<GroupEntry> lookUpGroup(const std::string& name);

}  // namespace brenvik
