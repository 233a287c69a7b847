/*
 * Runs the built program as a child process and compares its exit code, output and error text with
 * exact values. The first group needs no service manager. The second runs on the fixture's
 * simulated machine: the child installs or uninstalls there, and the fixture's own manager object
 * reads back what the child left. Where a test depends on a running service, it sends an
 * interrogation first.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/service/installed_service_env.h"
#include "tests/support/child_process.h"

namespace {

using zelmor::testing::runChild;

TEST(CommandLine, VersionPrintsTheServiceVersion) {
  const auto result = runChild(BRENVIK_PATH, {"version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "2.5.0\n");
  EXPECT_EQ(result.err, "");
}

TEST(CommandLine, FirstArgumentIsMatchedWithoutCase) {
  // The extra argument must change neither the output nor the exit code.
  const auto result = runChild(BRENVIK_PATH, {"VeRsIoN", "ignored"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "2.5.0\n");
}

TEST(CommandLine, UnknownCommandNamesItAsTyped) {
  const auto result = runChild(BRENVIK_PATH, {"Bogus"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "unknown command \"Bogus\" (install, uninstall, run, version)\n");
}

TEST(CommandLine, UnknownCommandIsQuotedWithEscapes) {
  const auto result = runChild(BRENVIK_PATH, {"bad\nname\x01"});
  EXPECT_EQ(result.exitCode, 1);
  // The child gets a real newline and a byte of value 1, and the message must show both as
  // backslash sequences, so that it stays on one line.
  EXPECT_EQ(result.err, "unknown command \"bad\\nname\\x01\" (install, uninstall, run, version)\n");
}

TEST(CommandLine, NoArgumentOutsideTheServiceManager) {
  const auto result = runChild(BRENVIK_PATH, {});
  // A missing command ends with 2, which sets it apart from an unknown one, which ends with 1.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "ZelmorTunnel is a Windows service: use install / run\n");
}

}  // namespace

namespace brenvik {
namespace {

using zelmor::testing::runChild;

// The modes that reach the service manager, each on a machine of its own.
using CommandLineOnAMachine = testing::InstalledServiceEnv;

struct Row {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

TEST_F(CommandLineOnAMachine, TableOfModes) {
  const std::vector<Row> rows = {
      {{"version"}, 0, "2.5.0\n", ""},
      {{"VERSION", "extra"}, 0, "2.5.0\n", ""},
      {{}, 2, "", "ZelmorTunnel is a Windows service: use install / run\n"},
      {{"foo"}, 1, "", "unknown command \"foo\" (install, uninstall, run, version)\n"},
      {{"uninstall"}, 0, "", ""},  // nothing installed: nothing to do, silently
      {{"UnInstall"}, 0, "", ""},
  };
  // The rows share one machine and run in order, so no row may leave a service installed: the
  // uninstall rows count on finding none.
  for (const auto& row : rows) {
    const auto result = runChild(BRENVIK_PATH, row.args);
    // Calling front() on an empty vector is undefined, so the row without arguments gets a label
    // of its own.
    const std::string name = row.args.empty() ? "(none)" : row.args.front();
    EXPECT_EQ(result.exitCode, row.exitCode) << name;
    EXPECT_EQ(result.out, row.out) << name;
    EXPECT_EQ(result.err, row.err) << name;
  }
}

TEST_F(CommandLineOnAMachine, InstallingAndUninstallingNeedRoot) {
  for (const char* command : {"install", "uninstall"}) {
    // setpriv changes the user and group and drops the supplementary groups before it runs the
    // program. Changing them takes privileges, so the test itself has to run with those.
    const auto result = runChild("/usr/bin/setpriv",
                                 {"--reuid=65534", "--regid=65534", "--clear-groups", BRENVIK_PATH, command});
    EXPECT_EQ(result.exitCode, 1) << command;
    EXPECT_EQ(result.err, "service manager (run elevated): Access is denied.\n") << command;
  }
  EXPECT_TRUE(manager.query("ZelmorTunnel").error().hasCode(1060)) << "nothing was installed";
}

TEST_F(CommandLineOnAMachine, InstallInAnyCaseCreatesAndStartsTheService) {
  const auto result = runChild(BRENVIK_PATH, {"InStAlL"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  const auto config = manager.config("ZelmorTunnel");
  // Without a configuration the value() calls below would have nothing to read, so the test ends
  // here.
  ASSERT_TRUE(config);
  EXPECT_EQ(config.value().displayName, "Zelmor VPN");
  EXPECT_EQ(config.value().description,
            "Keeps the Zelmor VPN tunnel: network adapter, routes and DNS while connected.");
  // The expected text is the resolved path without quotes. That fits a build path without spaces,
  // since commandLineFor quotes a path that has them.
  EXPECT_EQ(config.value().commandLine, std::filesystem::canonical(BRENVIK_PATH).string());
  EXPECT_EQ(config.value().serviceType, 0x10U);
  EXPECT_EQ(config.value().startType, 2U);
  EXPECT_FALSE(config.value().delayedStart);
  EXPECT_EQ(config.value().errorControl, 1U);
  EXPECT_EQ(config.value().account, "");
  EXPECT_EQ(config.value().sidType, 1U);
  const auto recovery = manager.recovery("ZelmorTunnel").value();
  // The size is asserted before the elements are read, as an index past the end is undefined. The
  // restart delays grow from 2 to 5 to 30 seconds.
  ASSERT_EQ(recovery.first.size(), 3U);
  EXPECT_EQ(recovery.first[0].restartDelayMs, 2000U);
  EXPECT_EQ(recovery.first[1].restartDelayMs, 5000U);
  EXPECT_EQ(recovery.first[2].restartDelayMs, 30000U);
  EXPECT_EQ(recovery.second, 86400U);
  const auto source = manager.eventSource("ZelmorTunnel").value();
  EXPECT_EQ(source.log, "Application");
  EXPECT_EQ(source.messageFile, "%SystemRoot%\\System32\\EventCreate.exe");
  EXPECT_EQ(source.typesSupported, 7U);
  // Started: it answers the manager as a running service.
  const auto answer = control(ServiceControl::Interrogate);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer.value().state, ServiceState::Running);
}

TEST_F(CommandLineOnAMachine, InstallOverARunningServiceReplacesItAndUninstallRemovesIt) {
  ASSERT_EQ(runChild(BRENVIK_PATH, {"install"}).exitCode, 0);
  // The answer comes once the service serves, so the process id read next is that of a running
  // service and not 0.
  ASSERT_EQ(control(ServiceControl::Interrogate).value().state, ServiceState::Running);
  const int firstPid = runningPid();
  ASSERT_NE(firstPid, 0);

  const auto again = runChild(BRENVIK_PATH, {"install"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  ASSERT_EQ(control(ServiceControl::Interrogate).value().state, ServiceState::Running);
  // A different process id shows that the second install started a new process, and the log line
  // checked next shows that the first was stopped in order.
  EXPECT_NE(runningPid(), firstPid);
  EXPECT_NE(logText().find("════ SERVICE stopping (stop)"), std::string::npos);

  const auto removed = runChild(BRENVIK_PATH, {"uninstall"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  EXPECT_TRUE(manager.query("ZelmorTunnel").error().hasCode(1060));
  EXPECT_FALSE(manager.eventSource("ZelmorTunnel"));
}

TEST_F(CommandLineOnAMachine, InstallRefusesAProgramOthersCouldReplace) {
  const std::string folder = root() + "/open folder";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(BRENVIK_PATH, folder + "/brenvik");
  // Write permission on the folder, without the sticky bit, is enough to replace a file in it,
  // whatever the file's own permissions are.
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const auto result = runChild(folder + "/brenvik", {"install"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "\"" + folder +
                "\" can be replaced by users other than root: install the service from a folder only root "
                "can write to\n");
  // The refusal has to come before the service is created, so the manager must not know it.
  EXPECT_FALSE(manager.config("ZelmorTunnel"));
}

}  // namespace
}  // namespace brenvik
