/*
 * Tests that JSON nested past a fixed depth is refused whole, as a discarded value. Two helpers
 * build texts of a known depth or width, which shows that depth alone is limited and not size. The
 * later tests hold other input types and the sorted form to the same behaviour.
 */
#include "core/platform/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelmor::maxJsonDepth;
using zelmor::parseBoundedJson;

// Wraps `inner` in `depth` levels: nested(2, '{', '}') gives {"k":{"k":1}}, and nested(2, '[',
// ']') gives [[1]].
std::string nested(int depth, char open, char close, const std::string& inner = "1") {
  std::string text;
  for (int level = 0; level < depth; ++level)
    text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += inner;
  text += std::string(static_cast<std::size_t>(depth), close);
  return text;
}

// However many members it has, the depth stays at two: wide(3) gives [0,[0],[0]].
std::string wide(int members) {
  std::string text = "[0";
  for (int member = 1; member < members; ++member)
    text += ",[0]";
  return text + "]";
}

TEST(BoundedJson, RefusesValuesNestedDeeperThanTheBound) {
  // Arrays and objects count towards one depth: 63 objects around [[1]] make 65 levels and are
  // refused, though neither kind passes 64 alone.
  const struct {
    const char* name;
    std::string text;
    bool kept;
  } cases[] = {
      {"a scalar", "7", true},
      {"64 arrays", nested(maxJsonDepth, '[', ']'), true},
      {"64 objects", nested(maxJsonDepth, '{', '}'), true},
      {"65 arrays", nested(maxJsonDepth + 1, '[', ']'), false},
      {"65 objects", nested(maxJsonDepth + 1, '{', '}'), false},
      {"63 objects around two arrays", nested(maxJsonDepth - 1, '{', '}', "[[1]]"), false},
      {"100,000 arrays", nested(100'000, '[', ']'), false},
      {"100,000 unclosed arrays", std::string(100'000, '['), false},
      {"a deep member after a shallow one", R"({"a":1,"b":)" + nested(200, '[', ']') + "}", false},
      {"wide but shallow", wide(10'000), true},
      {"not JSON", "{\"a\":", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const nlohmann::ordered_json value = parseBoundedJson(row.text);
    EXPECT_EQ(!value.is_discarded(), row.kept);
    if (row.kept) {
      // The kept texts have no spaces, so a compact dump of equal length shows that nothing was
      // dropped.
      EXPECT_EQ(value.dump().size(), row.text.size());
    }
  }
}

TEST(BoundedJson, TextsAndBytesParseAlike) {
  const nlohmann::ordered_json fromText = parseBoundedJson(QStringLiteral(R"({"b":"é","a":[1]})"));
  EXPECT_EQ(fromText.dump(), R"({"b":"é","a":[1]})");  // member order kept
  EXPECT_EQ(parseBoundedJson(QByteArray(R"({"b":"é","a":[1]})")), fromText);
  // The byte 0xff never occurs in UTF-8, so this text is refused although its structure is sound.
  EXPECT_TRUE(parseBoundedJson(QByteArray("{\"a\":\"\xff\"}")).is_discarded());
}

TEST(BoundedJson, TheSortedFormSortsMembersUnderTheSameBound) {
  using Sorted = nlohmann::json;
  EXPECT_EQ(parseBoundedJson<Sorted>(std::string(R"({"b":1,"a":[2]})")).dump(), R"({"a":[2],"b":1})");
  EXPECT_FALSE(parseBoundedJson<Sorted>(nested(maxJsonDepth, '{', '}')).is_discarded());
  EXPECT_TRUE(parseBoundedJson<Sorted>(nested(maxJsonDepth + 1, '[', ']')).is_discarded());
  EXPECT_TRUE(parseBoundedJson<Sorted>(QByteArray("{\"a\":")).is_discarded());
}

}  // namespace
