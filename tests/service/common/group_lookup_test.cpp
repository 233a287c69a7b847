/*
 * Compares the group lookup with what the system's own group database says about the group this
 * process runs as.
 */
#include "service/common/group_lookup.h"

#include <string>
#include <vector>

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brenvik {
namespace {

// The database as getgrgid sees it, for the group of this process.
TEST(GroupLookup, FindsThisProcesssGroupByNameWithItsMembers) {
  const group* own = ::getgrgid(::getegid());
  ASSERT_NE(own, nullptr);
  // The name is copied because `getgrgid` returns storage that later lookups may overwrite.
  const std::string name = own->gr_name;
  std::vector<std::string> members;
  // The member list ends with a null pointer and may be empty.
  for (char** member = own->gr_mem; *member != nullptr; ++member)
    members.emplace_back(*member);

  const auto found = lookUpGroup(name);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, ::getegid());
  EXPECT_EQ(found->members, members);
}

TEST(GroupLookup, NoSuchGroupIsNone) {
  EXPECT_FALSE(lookUpGroup("zelmor-no-such-group-here").has_value());
  EXPECT_FALSE(lookUpGroup("").has_value());
}

}  // namespace
}  // namespace brenvik
