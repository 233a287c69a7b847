/*
 * Looks up a group by name with the reentrant getgrnam_r, doubling the buffer from 16 KiB up to 1
 * MiB while the entry does not fit.
 */
#include "service/common/group_lookup.h"

#include <cerrno>

#include <grp.h>

namespace brenvik {

namespace {
constexpr std::size_t kFirstBuffer = 16384;
// A group that does not fit in this is taken as unreadable.
constexpr std::size_t kLargestBuffer = 1 << 20;
}  // namespace

std::optional<GroupEntry> lookUpGroup(const std::string& name) {
  for (std::size_t size = kFirstBuffer; size <= kLargestBuffer; size *= 2) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(size);
    const int failed = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (failed == ERANGE) continue;
    if (failed != 0 || found == nullptr) return std::nullopt;
    // The entry's strings live in `buffer`, which ends with this pass of the loop, so they are
    // copied out.
    GroupEntry result;
    result.id = found->gr_gid;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
      result.members.emplace_back(*member);
    return result;
  }
  return std::nullopt;
}

}  // namespace brenvik
