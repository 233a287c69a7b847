/*
 * Checks three firewall helpers in isolation: the text and code of a wrapped platform error, the
 * order of calls around a transaction body, and the choice of the token group that becomes a
 * security descriptor. The latter two run against a scripted platform: a test first sets result
 * codes or token groups, hands the platform to the helper, then reads the call log or the returned
 * value. Each case builds its own platform, so no script or log carries over.
 */
#include "service/firewall/helpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using firewall::getCurrentProcessSecurityDescriptor;
using firewall::runTransaction;
using firewall::wrapErr;

// A platform that answers from the test's script and records the transaction calls.
class ScriptedPlatform final : public FilterPlatform {
public:
  PlatformCode engineOpen(const SessionOptions&, EngineHandle& handle) override {
    handle = 1;
    return 0;
  }
  PlatformCode engineClose(EngineHandle) override { return 0; }
  PlatformCode transactionBegin(EngineHandle, std::uint32_t) override { return record("begin", beginCode); }
  PlatformCode transactionCommit(EngineHandle) override { return record("commit", commitCode); }
  // The abort is logged but cannot fail, so a failure in the transaction test comes from begin,
  // the body or commit.
  PlatformCode transactionAbort(EngineHandle) override { return record("abort", 0); }
  PlatformCode providerAdd(EngineHandle, const Provider&) override { return 0; }
  PlatformCode subLayerAdd(EngineHandle, const SubLayer&) override { return 0; }
  PlatformCode filterAdd(EngineHandle, const Filter&, std::uint64_t&) override { return 0; }
  PlatformCode appIdFromFileName(const std::string&, ByteBlob&) override { return 0; }
  // The lookup itself succeeds even with an empty list, so a refusal comes from the choice among
  // the groups.
  PlatformCode currentTokenGroups(std::vector<TokenGroup>& out) override {
    out = groups;
    return 0;
  }

  PlatformCode beginCode = 0;
  PlatformCode commitCode = 0;
  std::vector<TokenGroup> groups;
  std::vector<std::string> calls;

private:
  // The call is logged before its code is returned, so a failing call appears in the log too.
  PlatformCode record(const char* call, PlatformCode code) {
    calls.emplace_back(call);
    return code;
  }
};

TEST(WrapErrTest, NamesTheSourceFileWithinTheServiceTreeAndTheLine) {
  // This file mirrors the service's tree, so it is named as a service file would be.
  const int line = __LINE__ + 1;
  // This call must stay directly below the line that reads __LINE__, because the message carries
  // the line of the call.
  const Error error = wrapErr(kErrorNoSuchGroup);
  EXPECT_EQ(error.message(), "Firewall error at firewall/helpers_test:" + std::to_string(line) +
                                 ": The specified group does not exist.");
  EXPECT_EQ(error.code(), 1319);
  // A code without a known text is shown in hexadecimal instead.
  EXPECT_TRUE(wrapErr(0x80320042).message().ends_with(": Unknown error 0x80320042."));
}

TEST(RunTransactionTest, CommitsOrAbortsAndReturnsTheFirstFailure) {
  struct Case {
    PlatformCode begin;
    bool bodyFails;
    PlatformCode commit;
    std::vector<std::string> calls;
    bool ok;
  };
  // A refused begin leaves nothing to abort, so the log ends there. A failed body skips the commit
  // and aborts. A failed commit is still followed by an abort, which is why the last row logs
  // three calls.
  const Case cases[] = {
      {0, false, 0, {"begin", "commit"}, true},
      {kErrorAccessDenied, false, 0, {"begin"}, false},
      {0, true, 0, {"begin", "abort"}, false},
      {0, false, kErrorAccessDenied, {"begin", "commit", "abort"}, false},
  };
  for (const Case& c : cases) {
    ScriptedPlatform platform;
    platform.beginCode = c.begin;
    platform.commitCode = c.commit;
    bool ran = false;
    const Status result = runTransaction(platform, 1, [&]() -> Status {
      ran = true;
      if (c.bodyFails) return Error("the body's own error");
      return {};
    });
    EXPECT_EQ(platform.calls, c.calls);
    EXPECT_EQ(result.ok(), c.ok);
    // The body must not run unless begin returned 0.
    EXPECT_EQ(ran, c.begin == 0);
    if (c.bodyFails) {
      // The body's error comes back word for word, neither wrapped nor replaced by the abort that
      // followed.
      EXPECT_EQ(result.error().message(), "the body's own error");
    }
  }
}

// The accepted shape is six sub-authorities under the NT authority, the first of them 80. The
// refused groups below depart from this shape or from the attributes.
Sid serviceSid() {
  return Sid{kNtAuthority, {80, 1, 2, 3, 4, 5}};
}

constexpr std::uint32_t kOwnerEnabled = kGroupEnabledByDefault | kGroupEnabled | kGroupOwner;

TEST(SecurityDescriptorTest, TakesTheFirstGroupThatIsTheServiceSid) {
  ScriptedPlatform platform;
  const Sid second{kNtAuthority, {80, 9, 9, 9, 9, 9}};
  // The first group has another authority and is passed over. The other two both qualify, so the
  // result shows that the earlier one wins.
  platform.groups = {
      {Sid{{0, 0, 0, 0, 0, 1}, {0}}, 7}, {serviceSid(), kOwnerEnabled}, {second, kOwnerEnabled}};
  auto descriptor = getCurrentProcessSecurityDescriptor(platform);
  ASSERT_TRUE(descriptor.ok()) << descriptor.error().message();
  // The single access entry grants the chosen group the right to match filters and nothing more.
  const SecurityDescriptor expected{
      1, true, true, false, {{serviceSid(), TrusteeType::group, AccessMode::grant, kFwpActrlMatchFilter, 0}}};
  EXPECT_EQ(descriptor.value(), expected);
}

TEST(SecurityDescriptorTest, RefusesGroupsThatAreNotTheServiceSid) {
  const Sid shortSid{kNtAuthority, {80, 1, 2, 3, 4}};
  const Sid otherRid{kNtAuthority, {21, 1, 2, 3, 4, 5}};
  const Sid otherAuthority{{0, 0, 0, 0, 0, 16}, {80, 1, 2, 3, 4, 5}};
  // Each entry spoils one property of an acceptable group. The first adds a flag and the second
  // lacks one, so testing for the owner bit alone would not be enough. The last has no
  // sub-authorities, so the length has to be checked before the first one is read.
  const TokenGroup refused[] = {
      {serviceSid(), kOwnerEnabled | kGroupMandatory},  // attributes must be exactly these
      {serviceSid(), kGroupEnabledByDefault | kGroupEnabled},
      {shortSid, kOwnerEnabled},
      {otherRid, kOwnerEnabled},
      {otherAuthority, kOwnerEnabled},
      {Sid{kNtAuthority, {}}, kOwnerEnabled},  // not a valid SID
  };
  for (const TokenGroup& group : refused) {
    SCOPED_TRACE(group.sid.toString());
    ScriptedPlatform platform;
    platform.groups = {group};
    auto descriptor = getCurrentProcessSecurityDescriptor(platform);
    ASSERT_FALSE(descriptor.ok());
    // Finding no suitable group gives the same code as the platform's own error for a missing
    // group.
    EXPECT_EQ(descriptor.error().code(), 1319);
  }
}

}  // namespace
}  // namespace brenvik::testing
