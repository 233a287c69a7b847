/*
 * Drives the simulated packet filter engine through its session calls and checks its verdicts, its
 * return codes and the files it keeps in the machine folder. The fixture builds a fresh engine,
 * openSession supplies a handle and a sublayer key, filter and add put rules under that key, and
 * classify turns the rules in force into a verdict for a packet. Classifying has an effect of its
 * own: a permitted outbound packet opens the way for its replies, so the order of classify calls
 * matters.
 */
#include "service/platform/sim/sim_filter_engine.h"

#include <memory>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "service/platform/sim/sim_token.h"
#include "tests/service/firewall/firewall_probes.h"
#include "tests/service/service_test_env.h"

// POSIX leaves this declaration to the program. posix_spawn below passes the list on, so the child
// runs with the test's environment.
extern char** environ;

namespace brenvik::testing {
namespace {

using sim::Direction;
using sim::Verdict;

class SimFilterEngineTest : public ServiceTestEnv {
protected:
  void SetUp() override {
    ServiceTestEnv::SetUp();
    engine = std::make_unique<sim::SimFilterEngine>(simDir());
  }
  // A granted identity is held outside the engine object, so it is dropped here before a later
  // test can spawn children that carry it.
  void TearDown() override {
    sim::dropServiceIdentity();
    ServiceTestEnv::TearDown();
  }

  // A session with its own provider and sublayer, in one committed transaction.
  EngineHandle openSession(std::uint8_t keySeed, Guid& subLayerKey) {
    EngineHandle handle = 0;
    EXPECT_EQ(engine->engineOpen({{"test", ""}, kSessionFlagDynamic, kInfiniteWait}, handle), 0u);
    Provider provider;
    provider.key.bytes[0] = keySeed;
    SubLayer subLayer;
    // Seed 1 gives provider byte 1 and sublayer byte 101, seed 2 gives 2 and 102, so two sessions
    // with different seeds do not collide.
    subLayer.key.bytes[0] = static_cast<std::uint8_t>(keySeed + 100);
    subLayer.providerKey = provider.key;
    subLayer.weight = 0xFFFF;
    EXPECT_EQ(engine->providerAdd(handle, provider), 0u);
    EXPECT_EQ(engine->subLayerAdd(handle, subLayer), 0u);
    subLayerKey = subLayer.key;
    return handle;
  }

  Filter filter(const Guid& subLayer, std::uint8_t weight, FilterAction action,
                std::vector<FilterCondition> conditions = {}, std::uint32_t flags = 0) {
    Filter f;
    f.subLayerKey = subLayer;
    f.layer = FilterLayer::connectV4;
    f.weight = weight;
    f.action = action;
    f.flags = flags;
    f.conditions = std::move(conditions);
    return f;
  }

  // A failed ASSERT leaves this helper but not the test that called it, which then runs on without
  // the filter.
  void add(EngineHandle handle, const Filter& f) {
    std::uint64_t id = 0;
    ASSERT_EQ(engine->filterAdd(handle, f, id), 0u);
  }

  std::unique_ptr<sim::SimFilterEngine> engine;
  const sim::Packet web = probe(Direction::outbound, "192.168.1.20", 50000, "93.184.216.34", 443);
  // The port has to be a 16-bit value: the same 443 given as 32 bits is refused with
  // kFwpTypeMismatch.
  const FilterCondition toWeb{ConditionField::remotePort, MatchType::equal, std::uint16_t{443}};
};

TEST_F(SimFilterEngineTest, WithinASublayerTheHeaviestMatchDecides) {
  Guid sub;
  const EngineHandle handle = openSession(1, sub);
  // Weight 0 without conditions is the fallback block. The permit of weight 12 outweighs it for
  // port 443, and the block of weight 13 then outweighs that permit.
  add(handle, filter(sub, 0, FilterAction::block));
  EXPECT_EQ(engine->classify(web), Verdict::block);
  add(handle, filter(sub, 12, FilterAction::permit, {toWeb}));
  EXPECT_EQ(engine->classify(web), Verdict::permit);
  add(handle, filter(sub, 13, FilterAction::block, {toWeb}));
  sim::Packet other = web;
  // web has already been permitted once, so a new local port makes this a flow the engine has not
  // seen and leaves the verdict to the filters.
  other.localPort = 50001;
  EXPECT_EQ(engine->classify(other), Verdict::block);
}

TEST_F(SimFilterEngineTest, AcrossSublayersABlockBeatsAPermitButNotAHardPermit) {
  Guid first, second;
  const EngineHandle a = openSession(1, first);
  const EngineHandle b = openSession(2, second);
  add(a, filter(first, 12, FilterAction::permit, {toWeb}));
  // Weights are not compared between sublayers: this block has weight 0 and still beats the permit
  // of weight 12 in the other one.
  add(b, filter(second, 0, FilterAction::block));
  EXPECT_EQ(engine->classify(web), Verdict::block);
  // Weight 15 puts this permit ahead of the 12 in its own sublayer, and the flag takes from the
  // other sublayer the right to override it.
  add(a, filter(first, 15, FilterAction::permit, {toWeb}, kFilterFlagClearActionRight));
  sim::Packet other = web;
  other.localPort = 50001;
  EXPECT_EQ(engine->classify(other), Verdict::permit);
  ASSERT_EQ(engine->engineClose(b), 0u);
  ASSERT_EQ(engine->engineClose(a), 0u);
  EXPECT_EQ(engine->engineClose(a), kErrorInvalidHandle);
}

TEST_F(SimFilterEngineTest, TransactionsCommitOrLeaveNoTrace) {
  Guid sub;
  const EngineHandle handle = openSession(1, sub);
  // The sublayer was added before this transaction began, so the abort leaves it in place and sub
  // can be used again in the second half.
  ASSERT_EQ(engine->transactionBegin(handle, 0), 0u);
  EXPECT_EQ(engine->transactionBegin(handle, 0), kFwpTxnInProgress);
  add(handle, filter(sub, 0, FilterAction::block));
  EXPECT_TRUE(engine->activeFilters().empty()) << "not in force before the commit";
  // With no filter in force the engine permits, so this verdict shows that the pending block has
  // no effect yet.
  EXPECT_EQ(engine->classify(web), Verdict::permit);
  ASSERT_EQ(engine->transactionAbort(handle), 0u);
  EXPECT_TRUE(engine->activeFilters().empty());
  EXPECT_EQ(engine->transactionCommit(handle), kFwpNoTxnInProgress);

  ASSERT_EQ(engine->transactionBegin(handle, 0), 0u);
  add(handle, filter(sub, 0, FilterAction::block));
  ASSERT_EQ(engine->transactionCommit(handle), 0u);
  EXPECT_EQ(engine->activeFilters().size(), 1u);
  EXPECT_EQ(engine->classify(web), Verdict::block);
}

TEST_F(SimFilterEngineTest, RefusesWhatThePlatformRefuses) {
  Guid sub;
  const EngineHandle handle = openSession(1, sub);
  Provider again;
  again.key.bytes[0] = 1;
  EXPECT_EQ(engine->providerAdd(handle, again), kFwpAlreadyExists);
  Guid unknown;
  // The one sublayer that exists has key byte 101, so 77 names none.
  unknown.bytes[0] = 77;
  std::uint64_t id = 0;
  EXPECT_EQ(engine->filterAdd(handle, filter(unknown, 0, FilterAction::block), id), kFwpSubLayerNotFound);
  const FilterCondition wrongType{ConditionField::remotePort, MatchType::equal, std::uint32_t{443}};
  EXPECT_EQ(engine->filterAdd(handle, filter(sub, 0, FilterAction::block, {wrongType}), id),
            kFwpTypeMismatch);
  EXPECT_EQ(engine->filterAdd(99, filter(sub, 0, FilterAction::block), id), kErrorInvalidHandle);
}

TEST_F(SimFilterEngineTest, RepliesOfAPermittedFlowPassWhileTheFlowWould) {
  Guid sub;
  const EngineHandle handle = openSession(1, sub);
  Filter blockIn = filter(sub, 0, FilterAction::block);
  blockIn.layer = FilterLayer::recvAcceptV4;
  add(handle, blockIn);
  sim::Packet reply = web;
  // A packet names its ends as local and remote, not as source and destination, so turning the
  // direction is enough to make the reply to web.
  reply.direction = Direction::inbound;
  sim::Packet unsolicited = reply;
  unsolicited.localPort = 50001;
  // This call has to come before the reply, because it makes the flow from port 50000 known. Port
  // 50001 has sent nothing, so its inbound packet meets the block although the filters would let
  // it connect.
  EXPECT_EQ(engine->classify(web), Verdict::permit);
  EXPECT_EQ(engine->classify(reply), Verdict::permit);
  EXPECT_EQ(engine->classify(unsolicited), Verdict::block);
  // Once the outgoing side is blocked too, the flow's replies stop.
  add(handle, filter(sub, 0, FilterAction::block));
  EXPECT_EQ(engine->classify(reply), Verdict::block);
}

TEST_F(SimFilterEngineTest, MirrorsTheFiltersInForceIntoTheMachineFolder) {
  Guid sub;
  const EngineHandle handle = openSession(1, sub);
  Filter lan =
      filter(sub, 11, FilterAction::permit,
             {{ConditionField::remoteAddress, MatchType::equal, V4AddrMask{0x0A000000, 0xFF000000}}});
  lan.display.name = "Permit local network outbound (IPv4)";
  add(handle, lan);
  const auto document = nlohmann::json::parse(readFileText(simDir() + "/filters.json"));
  EXPECT_EQ(document.value("pid", -1), getpid()) << document.dump();
  ASSERT_EQ(document["filters"].size(), 1u);
  const auto& f = document["filters"][0];
  EXPECT_EQ(f["name"], "Permit local network outbound (IPv4)");
  EXPECT_EQ(f["layer"], "ALE_AUTH_CONNECT_V4");
  EXPECT_EQ(f["weight"], 11);
  EXPECT_EQ(f["action"], "PERMIT");
  EXPECT_EQ(f["conditions"][0]["type"], "V4_ADDR_MASK");
  EXPECT_EQ(f["conditions"][0]["mask"], 0xFF000000u);
  ASSERT_EQ(sim::readFilterMirror(simDir()), std::vector<Filter>{lan});

  // Filters go with the process that holds them: a mirror left by an ended process holds none.
  auto left = document;
  // The process id still matches this test and the start time alone is one off, as when the system
  // gives an old id to a new process.
  left["startTime"] = document["startTime"].get<std::uint64_t>() + 1;
  writeFileText(simDir() + "/filters.json", left.dump());
  EXPECT_TRUE(sim::readFilterMirror(simDir()).empty());

  // Closing the session takes its filters away and writes the mirror anew, which also replaces the
  // altered copy from above.
  ASSERT_EQ(engine->engineClose(handle), 0u);
  EXPECT_TRUE(nlohmann::json::parse(readFileText(simDir() + "/filters.json"))["filters"].empty());
}

TEST_F(SimFilterEngineTest, TakesFaultsFromTheMachineFolder) {
  ASSERT_EQ(mkdir(simDir().c_str(), 0700), 0);
  // With skip 1 the first providerAdd, made by openSession, goes through, and the next one gets
  // the code, which is the number behind kFwpAlreadyExists.
  writeFileText(simDir() + "/filter-faults.json", R"([{"op":"providerAdd","skip":1,"code":2150760457}])");
  Guid sub;
  openSession(1, sub);
  EngineHandle handle = 0;
  ASSERT_EQ(engine->engineOpen({}, handle), 0u);
  Provider second;
  second.key.bytes[0] = 2;
  EXPECT_EQ(engine->providerAdd(handle, second), kFwpAlreadyExists);
  // The key is the one from the failed call, so success also shows that the faulted call stored
  // nothing.
  EXPECT_EQ(engine->providerAdd(handle, second), 0u) << "a fault is used once";
  EXPECT_EQ(readFileText(simDir() + "/filter-faults.json"), "");
}

// A child that echoes its input until the input ends, so the test controls how long it runs. It
// returns once the child has echoed one line: by then its program runs with its environment set.
pid_t spawnRunningChild(int& input) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the child from inheriting the original pipe ends. If it held a copy of
  // in[1], closing the test's end would not end its input and cat would never exit. The copies
  // made by dup2 at 0 and 1 do not carry the flag.
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char cat[] = "/bin/cat";
  char* argv[] = {cat, nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], "x\n", 2), 2);
  char echoed[2];
  EXPECT_EQ(read(out[0], echoed, 2), 2);
  close(out[0]);
  // The caller now owns this end and the process: it closes the one to let cat finish and then
  // waits for the other.
  input = in[1];
  return pid;
}

TEST_F(SimFilterEngineTest, ChildrenOfTheServiceInheritItsIdentity) {
  const Sid sid = sim::serviceSidFor("ZelmorTunnel");
  ASSERT_EQ(sid.subAuthorities.size(), 6u);
  EXPECT_EQ(sid.subAuthorities[0], 80u);
  // The pass without the identity comes first, because a grant stays in effect until TearDown
  // drops it.
  for (bool granted : {false, true}) {
    if (granted) sim::grantServiceIdentity(sid);
    int input = -1;
    const pid_t child = spawnRunningChild(input);
    // Asked while cat still waits for input; after the close below the process may be gone.
    const auto process = sim::SimFilterEngine::processOf(child);
    close(input);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(std::string(process->appId.begin(), process->appId.end()), "/usr/bin/cat");
    const bool holds = std::any_of(process->groups.begin(), process->groups.end(),
                                   [&](const TokenGroup& g) { return g.sid == sid && g.attributes == 0xE; });
    EXPECT_EQ(holds, granted);
  }
}

}  // namespace
}  // namespace brenvik::testing
