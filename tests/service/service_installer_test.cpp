/*
 * Checks how the installer writes the program's path as a command line, and that it refuses a
 * program which users other than root could replace. The second test makes one link of the path
 * writable at a time and expects the refusal to name it.
 */
#include "service/service_installer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

TEST(ServiceInstaller, TheCommandLineQuotesOnlyAPathWithSpaces) {
  EXPECT_EQ(ServiceInstaller::commandLineFor("/usr/sbin/brenvik"), "/usr/sbin/brenvik");
  EXPECT_EQ(ServiceInstaller::commandLineFor("/opt/Zelmor VPN/brenvik"), "\"/opt/Zelmor VPN/brenvik\"");
}

class ServiceInstallerFiles : public testing::ServiceTestEnv {};

TEST_F(ServiceInstallerFiles, OnlyRootMayBeAbleToReplaceTheProgram) {
  namespace fs = std::filesystem;
  // The build's own program sits in folders only root writes to.
  EXPECT_TRUE(ServiceInstaller::checkOnlyRootCanReplace(fs::canonical(BRENVIK_PATH).string()));

  const std::string folder = root() + "/bin";
  fs::create_directories(folder);
  // Sets the full mode so that the result does not depend on the process's umask.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const std::string program = folder + "/brenvik";
  testing::writeFileText(program, "");

  struct Case {
    fs::perms folderExtra;
    fs::perms fileExtra;
    std::string named;  // the path the refusal names
  };
  // /tmp is writable in all three cases, yet the first two name the program and the folder: the
  // link nearest the file is reported first.
  const std::vector<Case> cases = {
      {fs::perms::none, fs::perms::others_write, program},
      {fs::perms::others_write, fs::perms::none, folder},
      // /tmp, above the test's folder, is writable by all.
      {fs::perms::none, fs::perms::none, fs::path(root()).parent_path().string()},
  };
  for (const auto& c : cases) {
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write | c.fileExtra);
    fs::permissions(folder, c.folderExtra, fs::perm_options::add);
    const auto checked = ServiceInstaller::checkOnlyRootCanReplace(program);
    ASSERT_FALSE(checked) << c.named;
    EXPECT_EQ(
        checked.error().message().rfind("\"" + c.named + "\" can be replaced by users other than root", 0),
        0U)
        << checked.error().message();
    // Takes the extra right away again; left in place, it would make the third case name the
    // folder instead of /tmp.
    fs::permissions(folder, c.folderExtra, fs::perm_options::remove);
  }
}

}  // namespace
}  // namespace brenvik
