/*
 * Runs the built `brenvik` program as a child process with different arguments and compares its
 * exit code and output text exactly, so changing a message or code in the program means changing
 * it here.
 */
#include <gtest/gtest.h>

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
  // The newline and the byte 0x01 come back as visible escapes, which keeps the message on one
  // line.
  const auto result = runChild(BRENVIK_PATH, {"bad\nname\x01"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "unknown command \"bad\\nname\\x01\" (install, uninstall, run, version)\n");
}

TEST(CommandLine, NoArgumentOutsideTheServiceManager) {
  const auto result = runChild(BRENVIK_PATH, {});
  // Code 2 tells a start without arguments from an unknown command, which gives 1.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "ZelmorTunnel is a Windows service: use install / run\n");
}

}  // namespace
