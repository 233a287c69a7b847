/*
 * Gives each test a temporary folder, environment variables that point into it and service state
 * that is reset before and after. SetUp() has to create the folder first, because the other paths
 * are derived from _root. The file helpers below read and write whole files, and the log readers
 * are built on them.
 */
#include "tests/service/service_test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/common/clock.h"
#include "service/common/log.h"
#include "service/common/settings.h"
#include "service/net/pinned_set.h"

namespace brenvik::testing {

void ServiceTestEnv::SetUp() {
  char pattern[] = "/tmp/brenvik-test-XXXXXX";
  // mkdtemp() replaces the six X in place, which is why the pattern is a writable array.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  _root = pattern;
  std::filesystem::create_directories(programData());
  setenv("ProgramData", programData().c_str(), 1);
  setenv("ZELMOR_SIM_DIR", simDir().c_str(), 1);
  unsetenv("ZELMOR_TIMING");
  unsetenv("ZELMOR_PIPE_GROUP");
  ServiceLog::resetForTesting();
  Settings::resetForTesting();
  PinnedSet::resetForTesting();
  setServiceClock(nullptr);
}

void ServiceTestEnv::TearDown() {
  setServiceClock(nullptr);
  ServiceLog::resetForTesting();
  Settings::resetForTesting();
  PinnedSet::resetForTesting();
  // With an error_code, remove_all() reports a failed deletion there instead of throwing out of
  // TearDown().
  std::error_code ignored;
  std::filesystem::remove_all(_root, ignored);
}

std::string ServiceTestEnv::logText(const std::string& name) const {
  return readFileText(logFolder() + "/" + name);
}

std::vector<std::string> ServiceTestEnv::logMessages() const {
  std::vector<std::string> messages;
  std::istringstream lines(logText());
  std::string line;
  // "2024-05-01 12:00:00.000 " is 24 bytes.
  while (std::getline(lines, line))
    messages.push_back(line.size() >= 24 ? line.substr(24) : line);
  return messages;
}

std::string readFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that did not open adds no characters here, so a missing file reads as empty text.
  text << file.rdbuf();
  return text.str();
}

void writeFileText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

}  // namespace brenvik::testing
