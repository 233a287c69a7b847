/*
 * Checks the texts that name the kernel and the compiler, and readTail, which returns the last
 * bytes of a file. A tail may start inside a character, so its encoding as JSON is checked too.
 */
#include "service/diag.h"

#include <regex>

#include "service/pipe/pipe_json.h"
#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

class DiagTest : public testing::ServiceTestEnv {};

TEST_F(DiagTest, OsVersionHasTheKernelNumbers) {
  // regex_match has to cover the whole text, so a suffix after the third number would fail.
  EXPECT_TRUE(std::regex_match(osVersion(), std::regex(R"(Linux \d+\.\d+\.\d+)"))) << osVersion();
}

TEST_F(DiagTest, ToolchainNamesTheCompilerAndItsVersion) {
  EXPECT_TRUE(std::regex_match(toolchainText(), std::regex(R"((GCC|Clang) \d+\.\d+\.\d+)")))
      << toolchainText();
}

TEST_F(DiagTest, ReadTailOfShortLongAndMissingFiles) {
  const std::string path = root() + "/ten.log";
  testing::writeFileText(path, "0123456789");
  EXPECT_EQ(readTail(path, 3145728), "0123456789");
  EXPECT_EQ(readTail(path, 3), "789");
  EXPECT_EQ(readTail(path, 10), "0123456789");
  EXPECT_EQ(readTail(path, 0), "");
  // A missing file gives nullopt, which stays distinct from the empty text of an empty file.
  EXPECT_EQ(readTail(root() + "/missing.log", 3), std::nullopt);
  testing::writeFileText(root() + "/empty.log", "");
  EXPECT_EQ(readTail(root() + "/empty.log", 3), "");
}

TEST_F(DiagTest, ATailCutInsideACharacterTravelsAsTheReplacementCharacter) {
  const std::string path = root() + "/tunnel.log";
  testing::writeFileText(path, "ab\xE2\x94\x80z");  // "ab─z"
  // The file has six bytes, three of them for the line character, so the last three begin at that
  // character's second byte.
  const auto tail = readTail(path, 3);
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(*tail, "\x94\x80z");
  // Each of the two stray bytes becomes a U+FFFD of its own.
  EXPECT_EQ(encodeJson(nlohmann::json{{"tunnel.log", *tail}}),
            "{\"tunnel.log\":\"\xEF\xBF\xBD\xEF\xBF\xBDz\"}");
}

}  // namespace
}  // namespace brenvik
