/*
 * Checks the service log from the line layout down to the files on disk. Tests write through the
 * public log functions and then read the file back, either whole or as messages without their time
 * stamps. The later ones prepare the folder first, with big files, loose rights, a foreign owner
 * or links, and check what the log does with it. Those that change owners need root and are
 * skipped otherwise.
 */
#include "service/common/log.h"

#include <filesystem>
#include <regex>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/common/clock.h"
#include "service/common/settings.h"
#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;

// The log folder does not exist when a test starts, since one test puts a link in its place. Tests
// that prepare files therefore call `makeFolder` before `fillFile`.
class LogTest : public testing::ServiceTestEnv {
protected:
  std::string tunnelLog() const { return logFolder() + "/tunnel.log"; }
  void makeFolder() const { fs::create_directories(logFolder()); }
  void fillFile(const std::string& path, std::size_t size, char fill) const {
    testing::writeFileText(path, std::string(size, fill));
  }
};

TEST_F(LogTest, LineIsTimeStampSpaceMessage) {
  logf("request {}: ok ({} ms)", "diag", 12);
  logLine("caf\xC3\xA9");
  const std::string text = logText();
  // The raw string holds real line breaks, so the pattern covers both lines and the newline after
  // the second. The accented letter must come through unescaped.
  const std::regex layout(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} request diag: ok \(12 ms\)
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} caf\xC3\xA9
)");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST_F(LogTest, TimeStampsComeFromTheServiceClock) {
  // The stamps are in local time, so the zone is fixed to get the same text on every machine;
  // `tzset` makes the change take effect.
  setenv("TZ", "UTC0", 1);
  tzset();
  ManualClock clock;
  setServiceClock(&clock);
  clock.advance(1234ms);
  logLine("first");
  clock.advance(1h);
  logLine("second");
  // The manual clock's wall time starts at 10:00:00 on that day, and 1234 ms later it reads
  // 10:00:01.234.
  EXPECT_EQ(logText(), "2024-05-01 10:00:01.234 first\n2024-05-01 11:00:01.234 second\n");
  unsetenv("TZ");
  tzset();
}

TEST_F(LogTest, BlockHasATitleAndIndentedLines) {
  logBlock("network before", "interfaces (up):\n  \"Ethernet\"\n\nroutes\n\n\n");
  logBlock("empty", "");
  // Newlines at the end are dropped, but the blank line in the middle stays as a bare indent. An
  // empty text still gives one such line.
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"\u2500\u2500 network before",
                                                     "   interfaces (up):", "     \"Ethernet\"", "   ",
                                                     "   routes", "\u2500\u2500 empty", "   "}));
}

TEST_F(LogTest, NoTextStartsALineOfItsOwn) {
  // What a request can put into a line: a field, or an error text that quotes one.
  logf("request {}: ERROR {} ({} ms)", "start",
       "config: outbound x\r\n2001-01-01 00:00:00.000 FORGED\xC2\x85\xE2\x80\xA8\t\x1b[2J not allowed", 3);
  // In a block's text a newline starts a new indented line, while in its title it is escaped. The
  // carriage return left before the newline is escaped as well.
  logBlock("xray\nconfig", "one\r\ntwo\x0b");
  EXPECT_EQ(logMessages(),
            (std::vector<std::string>{"request start: ERROR config: outbound x\\r\\n2001-01-01 00:00:00.000 "
                                      "FORGED\\u0085\\u2028\\t\\x1b[2J "
                                      "not allowed (3 ms)",
                                      "\u2500\u2500 xray\\nconfig", "   one\\r", "   two\\x0b"}));
}

TEST_F(LogTest, ALongNoteIsCutAtACharacterBoundaryWithAMarker) {
  EXPECT_EQ(loggedNote("short\nnote"), "short\\nnote");
  // The limit is 4096 bytes, and a note of exactly that length is not cut.
  EXPECT_EQ(loggedNote(std::string(4096, 'a')), std::string(4096, 'a'));
  EXPECT_EQ(loggedNote(std::string(1000000, 'a')),
            std::string(4096, 'a') + " [note cut at 4096 of 1000000 bytes]");
  // A character across the limit goes whole.
  EXPECT_EQ(loggedNote(std::string(4095, 'a') + "\xC3\xA9tail"),
            std::string(4095, 'a') + " [note cut at 4095 of 4101 bytes]");
  // The limit counts the bytes of the note, not of its escaped form: 4095 newlines and the `x`
  // make 4096, though they are written as 8191 characters. Only the `y` is lost.
  EXPECT_EQ(loggedNote(std::string(4095, '\n') + "xy"), [] {
    std::string escaped;
    for (int i = 0; i < 4095; ++i)
      escaped += "\\n";
    return escaped + "x [note cut at 4096 of 4097 bytes]";
  }());
}

TEST_F(LogTest, AnOversizedLogIsRotatedBeforeTheFirstLine) {
  makeFolder();
  fillFile(tunnelLog(), 5 * 1024 * 1024, 'a');
  // An older rotated file is in the way; it must be replaced by the 5 MiB one, since just one is
  // kept under this name.
  fillFile(tunnelLog() + ".1", 10, 'o');
  logLine("fresh");
  EXPECT_EQ(fs::file_size(tunnelLog() + ".1"), 5u * 1024 * 1024);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"fresh"}));
}

TEST_F(LogTest, RotationHappensOnceTheFilePassesFourMebibytes) {
  makeFolder();
  fillFile(tunnelLog(), kLogRotateBytes, 'a');  // exactly 4 MiB: not more, so it stays
  logLine("one");
  EXPECT_FALSE(fs::exists(tunnelLog() + ".1"));
  // The size with the first line added is kept, because the rotated file must have exactly this
  // size. A larger one would mean that the second line was written before the rotation.
  const auto afterFirst = fs::file_size(tunnelLog());
  EXPECT_GT(afterFirst, kLogRotateBytes);
  logLine("two");  // the open file is past the limit now: rotate, then write
  EXPECT_EQ(fs::file_size(tunnelLog() + ".1"), afterFirst);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"two"}));
}

TEST_F(LogTest, RotateLeavesSmallFilesAndIgnoresMissingOnes) {
  makeFolder();
  fillFile(tunnelLog(), 100, 'a');
  rotate(tunnelLog());
  EXPECT_EQ(fs::file_size(tunnelLog()), 100u);
  rotate(logFolder() + "/missing.log");
  EXPECT_FALSE(fs::exists(logFolder() + "/missing.log.1"));
}

TEST_F(LogTest, LinesAreDroppedWhileTheFolderCannotBeMadeAndWrittenOnceItCan) {
  // A file where the program-data folder should be: nothing can be created below it.
  fs::remove_all(programData());
  testing::writeFileText(programData(), "not a folder");
  // The line is lost without an error for the caller. The failure is not remembered either: the
  // next line tries to make the folder again.
  logLine("lost");
  fs::remove(programData());
  logLine("kept");
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"kept"}));
}

TEST_F(LogTest, RootServiceFolderIsReadableByThePipeGroupOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const group* daemonGroup = getgrnam("daemon");
  ASSERT_NE(daemonGroup, nullptr);
  setenv("ZELMOR_PIPE_GROUP", "daemon", 1);
  // The settings are reset after the variable is set, so a value read earlier cannot hide the new
  // group.
  Settings::resetForTesting();
  makeFolder();
  ASSERT_EQ(chmod(logFolder().c_str(), 0777), 0);  // a loose folder is tightened
  logLine("hello");
  struct stat folder {
  }, file{};
  ASSERT_EQ(lstat(logFolder().c_str(), &folder), 0);
  ASSERT_EQ(lstat(tunnelLog().c_str(), &file), 0);
  // The mask includes the set-id and sticky bits, so the rights must match exactly. The group may
  // enter and read but not write, and others get nothing.
  EXPECT_EQ(folder.st_mode & 07777, 0750u);
  EXPECT_EQ(file.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.st_gid, daemonGroup->gr_gid);
  EXPECT_EQ(file.st_gid, daemonGroup->gr_gid);
  EXPECT_EQ(folder.st_uid, 0u);
  unsetenv("ZELMOR_PIPE_GROUP");
}

TEST_F(LogTest, UserServiceKeepsItsLogsPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  // The child gives up root below, so it must own the folders in which it makes the log folder.
  ASSERT_EQ(chown(root().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(programData().c_str(), 65534, 65534), 0);
  // The user is changed in a child because a process that has given up root this way cannot take
  // it back for the tests that follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is changed, the process no longer has the right to
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    ServiceLog::resetForTesting();
    logLine("as a user");
    // `_exit` ends the child without running exit handlers or flushing buffers copied from the
    // test program.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat folder {
  }, file{};
  ASSERT_EQ(lstat(logFolder().c_str(), &folder), 0);
  ASSERT_EQ(lstat(tunnelLog().c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(file.st_uid, 65534u);
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"as a user"}));
}

TEST_F(LogTest, AFolderOwnedBySomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  makeFolder();
  ASSERT_EQ(chown(logFolder().c_str(), 65534, 65534), 0);
  logLine("must not be written");
  // The process is root and could write here, so the missing file shows that the owner was checked
  // and not just the access.
  EXPECT_FALSE(fs::exists(tunnelLog()));
  EXPECT_FALSE(checkedLogDir().ok());
  EXPECT_NE(checkedLogDir().error().message().find("owned by uid 65534"), std::string::npos);
}

TEST_F(LogTest, NoLinkIsFollowed) {
  const std::string outside = root() + "/outside.txt";
  testing::writeFileText(outside, "precious");
  // The log folder itself as a link to another folder.
  fs::create_directories(root() + "/elsewhere");
  fs::create_symlink(root() + "/elsewhere", logFolder());
  logLine("through a folder link");
  EXPECT_TRUE(fs::is_empty(root() + "/elsewhere"));
  // This removes the link and leaves its target, which frees the name for a real folder.
  fs::remove(logFolder());

  // A log file that is a link, to a small file and to a large one.
  makeFolder();
  fs::create_symlink(outside, tunnelLog());
  logLine("through a file link");
  EXPECT_EQ(testing::readFileText(outside), "precious");
  const std::string big = root() + "/big.txt";
  // The target is over the rotation limit, so its size would call for a rotation; only the check
  // for a link keeps it in place.
  fillFile(big, 5 * 1024 * 1024, 'b');
  fs::create_symlink(big, logFolder() + "/xray.log");
  rotate(logFolder() + "/xray.log");
  EXPECT_TRUE(fs::is_symlink(logFolder() + "/xray.log"));
  EXPECT_FALSE(fs::exists(logFolder() + "/xray.log.1"));
  EXPECT_FALSE(openLogFile("xray.log").ok());
}

TEST_F(LogTest, ProxyEngineLogSection) {
  makeFolder();
  fillFile(logFolder() + "/xray.log", 5 * 1024 * 1024, 'x');
  const nlohmann::json section = xrayLogConfig();
  EXPECT_EQ(section, (nlohmann::json{{"loglevel", "warning"},
                                     {"access", "none"},
                                     {"error", logFolder() + "/xray.log"},
                                     {"dnsLog", false}}));
  // Building the section also rotates the engine's log. The new file is not created here, only
  // named in the section.
  EXPECT_TRUE(fs::exists(logFolder() + "/xray.log.1"));
  EXPECT_FALSE(fs::exists(logFolder() + "/xray.log"));
  // With the level `none` the error log is no path at all, and `dnsLog` is left out.
  EXPECT_EQ(xrayLogConfig("none"),
            (nlohmann::json{{"loglevel", "none"}, {"access", "none"}, {"error", "none"}}));
}

TEST_F(LogTest, LogFolderFollowsProgramData) {
  fs::remove_all(programData());
  EXPECT_EQ(logDir(), programData() + "/Zelmor");
  EXPECT_TRUE(fs::is_directory(logFolder()));  // made, with its parents, when asked for
  EXPECT_EQ(logPath("crash.log"), programData() + "/Zelmor/crash.log");
  EXPECT_TRUE(fs::is_directory(logFolder()));
}

}  // namespace
}  // namespace brenvik
