#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brenvik::testing {

// Gives a test its own program-data folder ($ProgramData), simulated machine ($ZELMOR_SIM_DIR) and
// fresh service state (log file, settings, pinned routes, system clock), and removes them after.
class ServiceTestEnv : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& root() const { return _root; }
  std::string programData() const { return _root + "/programdata"; }
  std::string simDir() const { return _root + "/sim"; }
  std::string logFolder() const { return programData() + "/Zelmor"; }
  // The text of a file in the log folder, empty when it is missing.
  std::string logText(const std::string& name = "tunnel.log") const;
  // The lines of "tunnel.log" without their time stamps.
  std::vector<std::string> logMessages() const;

private:
  std::string _root;
};

std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);

}  // namespace brenvik::testing
