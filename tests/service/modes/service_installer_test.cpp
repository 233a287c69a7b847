/*
 * Checks the installer in parts: quoting the command line, judging who could replace the program,
 * preparing the pipe group, and the order and timing of a reinstall. The group tests install into
 * the simulated manager but keep the accounts in memory. The timing test uses a manager whose
 * service never stops and a clock that the test moves by hand, so its waits cost no real time.
 * Those fixtures pass settings through environment variables and clear them in TearDown.
 */
#include "service/modes/service_installer.h"

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "service/common/settings.h"
#include "service/platform/sim/sim_service_manager.h"
#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

TEST(ServiceInstaller, TheCommandLineQuotesOnlyAPathWithSpaces) {
  EXPECT_EQ(ServiceInstaller::commandLineFor("/usr/sbin/brenvik"), "/usr/sbin/brenvik");
  // Without the quotes, the text up to the first space could be read as the program and the rest
  // as arguments.
  EXPECT_EQ(ServiceInstaller::commandLineFor("/opt/Zelmor VPN/brenvik"), "\"/opt/Zelmor VPN/brenvik\"");
}

class ServiceInstallerFiles : public testing::ServiceTestEnv {};

TEST_F(ServiceInstallerFiles, OnlyRootMayBeAbleToReplaceTheProgram) {
  namespace fs = std::filesystem;
  // The build's own program sits in folders only root writes to.
  EXPECT_TRUE(ServiceInstaller::checkOnlyRootCanReplace(fs::canonical(BRENVIK_PATH).string()));

  const std::string folder = root() + "/bin";
  fs::create_directories(folder);
  // This is mode 755, with no write permission for group or others. Each case starts from it and
  // returns the folder to it.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string program = folder + "/brenvik";
  testing::writeFileText(program, "");

  // One way for others to replace the program: a write bit on the file or on its folder, but not
  // both, so the path named in the refusal shows which one was found.
  struct Case {
    fs::perms folderExtra;
    fs::perms fileExtra;
    std::string named;  // the path the refusal names
  };
  const std::vector<Case> cases = {
      {fs::perms::none, fs::perms::others_write, program},
      {fs::perms::others_write, fs::perms::none, folder},
  };
  for (const auto& c : cases) {
    // The file's mode is set outright, which drops the bit of the case before, while the folder's
    // bit is added here and removed at the end of the round. The first case gives file 602 in
    // folder 755, the second file 600 in folder 757.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write | c.fileExtra);
    fs::permissions(folder, c.folderExtra, fs::perm_options::add);
    const auto checked = ServiceInstaller::checkOnlyRootCanReplace(program);
    ASSERT_FALSE(checked) << c.named;
    EXPECT_EQ(
        checked.error().message().rfind("\"" + c.named + "\" can be replaced by users other than root", 0),
        0U)
        << checked.error().message();
    fs::permissions(folder, c.folderExtra, fs::perm_options::remove);
  }

  // A folder writable by all but sticky, as /tmp is: nobody but root may rename root's program.
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // The folder ends up as 1757: the same write bit that was refused above passes once the sticky
  // bit is there.
  fs::permissions(folder, fs::perms::others_write | fs::perms::sticky_bit, fs::perm_options::add);
  EXPECT_TRUE(ServiceInstaller::checkOnlyRootCanReplace(program));
}

}  // namespace
}  // namespace brenvik

namespace brenvik {
namespace {

// The machine's accounts, as a list the test reads.
class FakeGroups final : public GroupAccounts {
public:
  bool exists(const std::string& group) override { return groups.count(group) != 0; }
  Status create(const std::string& group) override {
    if (failCreate) return Error("groupadd failed");
    // The index operator inserts an empty member set for a new group and leaves the members of an
    // existing one alone.
    groups[group];
    return {};
  }
  bool isMember(const std::string& user, const std::string& group) override {
    // exists() is asked first, because the index operator alone would create the group that is
    // only being asked about.
    return exists(group) && groups[group].count(user) != 0;
  }
  Status addMember(const std::string& user, const std::string& group) override {
    groups[group].insert(user);
    ++additions;
    return {};
  }
  std::map<std::string, std::set<std::string>> groups;
  bool failCreate = false;
  // Counts calls, not new members: adding a user twice raises it to 2 although the set does not
  // grow.
  int additions = 0;
};

class ServiceInstallerGroups : public testing::ServiceTestEnv {
protected:
  void SetUp() override {
    ServiceTestEnv::SetUp();
    // Only the path is set here. The installer asks for the group "zelmor", and FakeGroups answers
    // for it in place of the machine's accounts.
    setenv("ZELMOR_PIPE", (root() + "/pipe").c_str(), 1);
  }
  void TearDown() override {
    if (auto status = manager.query(kServiceName); status && status.value().state != ServiceState::Stopped) {
      // An interrogation is taken once the service serves; a stop before that would be refused.
      (void)manager.control(kServiceName, {4, 0});
      if (manager.control(kServiceName, {static_cast<std::uint32_t>(ServiceControl::Stop), 0}))
        (void)manager.waitUntilEnded(kServiceName);
    }
    unsetenv("ZELMOR_PIPE");
    unsetenv("SUDO_USER");
    ServiceTestEnv::TearDown();
  }
  // Each call makes a new installer, so two installs in one test share just the manager, the clock
  // and the groups.
  Status install() {
    ServiceInstaller installer(manager, clock, groups);
    return installer.install(std::filesystem::canonical(BRENVIK_PATH).string());
  }
  sim::SimServiceManager manager;
  ManualClock clock;  // nothing is installed yet, so the installer never waits
  FakeGroups groups;
};

TEST_F(ServiceInstallerGroups, AMissingPipeGroupIsCreatedAndTheSudoUserJoinsIt) {
  setenv("SUDO_USER", "alice", 1);
  ASSERT_TRUE(install());
  EXPECT_TRUE(groups.isMember("alice", "zelmor"));
  EXPECT_TRUE(manager.query(kServiceName));
}

TEST_F(ServiceInstallerGroups, AMemberIsNotAddedAgainAndRootIsNeverAdded) {
  groups.groups["zelmor"] = {"alice"};
  setenv("SUDO_USER", "alice", 1);
  ASSERT_TRUE(install());
  EXPECT_EQ(groups.additions, 0);
  ASSERT_TRUE(manager.control(kServiceName, {static_cast<std::uint32_t>(ServiceControl::Interrogate), 0}));
  ASSERT_TRUE(manager.control(kServiceName, {static_cast<std::uint32_t>(ServiceControl::Stop), 0}));
  ASSERT_TRUE(manager.waitUntilEnded(kServiceName));
  // Removing the service makes the next install a first one again. An install that found the old
  // service could wait on the manual clock, which nothing advances in this test.
  ASSERT_TRUE(manager.remove(kServiceName));

  setenv("SUDO_USER", "root", 1);
  ASSERT_TRUE(install());
  EXPECT_EQ(groups.additions, 0);
}

// A service that takes the stop request and never stops, on a manager that notes the virtual time of
// each call the installer makes.
class NeverStoppingManager final : public ServiceManager {
public:
  explicit NeverStoppingManager(Clock& clock) : _clock(clock) {}
  Status connect() override { return {}; }
  Status create(const ServiceConfig&) override { return note("create"); }
  Result<ServiceConfig> config(const std::string&) override { return ServiceConfig{}; }
  Status remove(const std::string&) override { return note("remove"); }
  Status setRecovery(const std::string&, const std::vector<RecoveryAction>&, std::uint32_t) override {
    return {};
  }
  Status registerEventSource(const EventSource&) override { return {}; }
  Status removeEventSource(const std::string&) override { return {}; }
  Status start(const std::string&) override { return note("start"); }
  Result<ServiceStatus> control(const std::string&, const ControlRequest&) override {
    (void)note("control");
    return stopping();
  }
  Result<ServiceStatus> query(const std::string&) override {
    (void)note("query");
    return stopping();
  }

  // Each call with the virtual time since the manager was made.
  std::vector<std::pair<std::string, Duration>> calls;

private:
  // Both control and query answer with this state, so no poll sees the service stopped and the
  // installer has to use up its polls.
  static ServiceStatus stopping() {
    ServiceStatus status;
    status.state = ServiceState::StopPending;
    return status;
  }
  // Succeeds in every case, so a method can return its result directly. Those that answer with a
  // state discard it.
  Status note(const std::string& call) {
    calls.emplace_back(call, _clock.now() - _made);
    return {};
  }
  Clock& _clock;
  // Must stay declared after _clock: members are initialised in the order of their declaration,
  // and this one reads the clock.
  const SteadyTime _made = _clock.now();
};

class ServiceInstallerTiming : public testing::ServiceTestEnv {
protected:
  void TearDown() override {
    unsetenv("ZELMOR_TIMING");
    ServiceTestEnv::TearDown();
  }
};

TEST_F(ServiceInstallerTiming, AReinstallWaitsWhatTheTimingTableSays) {
  setenv("ZELMOR_TIMING", "waitStoppedPolls=3,waitStoppedGap=400ms,reinstallPause=900ms", 1);
  // The reset has to follow setenv, so that the installer works with this table and not with
  // values read earlier.
  Settings::resetForTesting();
  ManualClock clock;
  NeverStoppingManager manager(clock);
  FakeGroups groups;
  groups.groups["zelmor"];
  ServiceInstaller installer(manager, clock, groups);
  Status installed;
  // The installer blocks on the manual clock, so it needs a thread of its own while this one moves
  // the time. Its result may be read only after join().
  std::thread installing(
      [&] { installed = installer.install(std::filesystem::canonical(BRENVIK_PATH).string()); });

  // Each wait of the installer in turn: how long it chose, then virtual time to its very end.
  std::vector<Duration> waits;
  // The count has to match the installer's waits, three poll gaps and one pause: with fewer rounds
  // it would stay blocked and join() would not return. Each round first lets the wait begin, so
  // that there is a deadline to read.
  for (std::size_t wait = 1; wait <= 4; ++wait) {
    clock.waitForWaitsStarted(wait);
    const Duration span = clock.nextDeadline().value() - clock.now();
    waits.push_back(span);
    clock.advance(span);
  }
  installing.join();
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(waits, (std::vector<Duration>{400ms, 400ms, 400ms, 900ms}));

  // The first query finds the service, the stop request goes out, three polls find it still there.
  using Calls = std::vector<std::pair<std::string, Duration>>;
  // Three gaps of 400 ms put the removal at 1200 ms, and the pause of 900 ms puts create and start
  // at 2100 ms. The last gap is waited out although no query follows it.
  EXPECT_EQ(manager.calls, (Calls{{"query", 0ms},
                                  {"control", 0ms},
                                  {"query", 0ms},
                                  {"query", 400ms},
                                  {"query", 800ms},
                                  {"remove", 1200ms},
                                  {"create", 2100ms},
                                  {"start", 2100ms}}));
}

TEST_F(ServiceInstallerGroups, AGroupThatCannotBeCreatedStopsTheInstallation) {
  groups.failCreate = true;
  const auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message(), "create group \"zelmor\": groupadd failed");
  // The group is prepared before the service is created, so this failure leaves no service behind.
  EXPECT_FALSE(manager.config(kServiceName));
}

}  // namespace
}  // namespace brenvik
