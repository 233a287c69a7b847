/*
 * Checks the two directions of the pipe's JSON: decodeRequest turns one line into a PipeRequest or
 * an error, and encodeJson turns an answer into text. parseJson and repairUtf8 are tested on their
 * own as well, for documents and for broken text. The tests share no state; most run a table of
 * inputs through one function and print the input when it fails. Together they pin down where the
 * decoder is lenient (case of names, duplicates, bad UTF-8) and where it refuses a line as a whole
 * (wrong types, deep nesting, numbers out of range).
 */
#include "service/pipe/pipe_json.h"

#include <vector>

#include <gtest/gtest.h>

namespace brenvik {
namespace {

using nlohmann::json;

// A single bad member fails the line, even when the rest could be used. An id must be written as
// an integer that fits 64 signed bits: 1.0 and 1e2 are refused for their form although their
// values are whole, and 9223372036854775808 is one above the largest value. "ID":"2" fails because
// a name in another case has its type checked too.
TEST(PipeJson, BadLinesFailTheWholeLine) {
  const std::vector<std::string> lines = {
      "",
      "   ",
      "[]",
      "[{\"id\":1}]",
      "\"status\"",
      "5",
      "true",
      "{",
      "{\"id\":1,}",
      "{\"id\":1} {\"id\":2}",
      "{\"id\":1} x",
      "{\"id\":\"1\"}",
      "{\"id\":1.5}",
      "{\"id\":1.0}",
      "{\"id\":1e2}",
      "{\"id\":9223372036854775808}",
      "{\"id\":-9223372036854775809}",
      "{\"id\":true}",
      "{\"mtu\":\"1280\"}",
      "{\"method\":5}",
      "{\"method\":[\"status\"]}",
      "{\"killSwitch\":\"yes\"}",
      "{\"lan\":1}",
      "{\"addresses\":\"10.8.0.2/32\"}",
      "{\"dns\":[1]}",
      "{\"note\":{}}",
      "{\"id\":1,\"ID\":\"2\"}",
      "\xFF",
      "{\"id\":1}\xFF",
      "{\"note\":\"raw\ncontrol\"}",
  };
  for (const auto& line : lines)
    EXPECT_FALSE(decodeRequest(line).ok()) << line;
}

// A bare null decodes to the defaults, so it is not an error at this level. In the server's
// answers it then shows up as an unknown method with id 0.
TEST(PipeJson, NullIsARequestWithNothingSet) {
  for (const std::string line : {"null", "  null  "}) {
    const auto request = decodeRequest(line);
    ASSERT_TRUE(request.ok()) << line;
    EXPECT_EQ(request.value().id, 0);
    EXPECT_EQ(request.value().method, "");
    EXPECT_FALSE(request.value().killSwitch.has_value());
  }
}

// Two kinds of text meet here. uapi and note are decoded, so "\n" becomes a real line end, while
// split and config keep the JSON as it was written. A config sent as a string therefore still has
// its quotes and backslashes. Members with unknown names, such as "extra", are passed over.
TEST(PipeJson, EveryFieldOfARequest) {
  const auto request = decodeRequest(
      R"({"id":7,"method":"startAwg","uapi":"private_key=x\n","addresses":["10.8.0.2/32","fd00::2/128"],)"
      R"("mtu":1280,"dns":[],"killSwitch":true,"lan":false,"note":"hello","on":true,"split":{"a":1},)"
      R"("config":"{\"log\":{}}","extra":{"ignored":[1,2,3]}})");
  ASSERT_TRUE(request.ok()) << request.error().message();
  const PipeRequest& r = request.value();
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.method, "startAwg");
  EXPECT_EQ(r.uapi, "private_key=x\n");
  EXPECT_EQ(r.addresses, (std::vector<std::string>{"10.8.0.2/32", "fd00::2/128"}));
  EXPECT_EQ(r.mtu, 1280);
  EXPECT_TRUE(r.dns.empty());
  EXPECT_EQ(r.killSwitch, true);
  EXPECT_EQ(r.lan, false);
  EXPECT_EQ(r.on, true);
  EXPECT_EQ(r.note, "hello");
  EXPECT_EQ(r.split, R"({"a":1})");
  EXPECT_EQ(r.config, R"("{\"log\":{}}")");
}

// Parsing and writing the config again would turn 1.50 into 1.5 and sort "a" before "b". The
// braces inside the strings must not end the value early, and the blanks around the value are not
// part of it.
TEST(PipeJson, ConfigKeepsItsTextAsReceived) {
  const auto request =
      decodeRequest("{ \"config\" : {\"b\": 1.50, \"a\" :[1, 2, {\"}\":\"]\"}]} , \"id\":3}");
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value().config, "{\"b\": 1.50, \"a\" :[1, 2, {\"}\":\"]\"}]}");
  EXPECT_EQ(request.value().id, 3);
  // A null config counts as not set, rather than as the text "null".
  EXPECT_FALSE(decodeRequest(R"({"config":null})").value().config.has_value());
}

struct NameCase {
  std::string line;
  std::int64_t id;
  std::string method;
};

TEST(PipeJson, MemberNamesMatchWithoutCaseAndTheLastOneWins) {
  const std::vector<NameCase> cases = {
      {R"({"ID":5,"Method":"version"})", 5, "version"},
      {R"({"iD":5,"METHOD":"Status"})", 5, "Status"},  // the method itself keeps its case
      {R"({"id":1,"ID":2})", 2, ""},
      {R"({"ID":2,"id":1})", 1, ""},
      {R"({"id":1,"id":2,"id":3})", 3, ""},
      {R"({"id":4,"id":null})", 4, ""},
      {R"({"id":-0})", 0, ""},
      {R"({"id":9223372036854775807})", INT64_MAX, ""},
      {R"({"id":-9223372036854775808})", INT64_MIN, ""},
      {R"({"i\u0064":6})", 6, ""},
  };
  for (const auto& c : cases) {
    const auto request = decodeRequest(c.line);
    ASSERT_TRUE(request.ok()) << c.line;
    EXPECT_EQ(request.value().id, c.id) << c.line;
    EXPECT_EQ(request.value().method, c.method) << c.line;
  }
  // The Kelvin sign folds onto "k".
  EXPECT_EQ(decodeRequest("{\"\\u212aillswitch\":true}").value().killSwitch, true);
  // null acts differently by field: it clears an optional one such as killSwitch back to "not
  // given", but leaves a plain text such as note with its earlier value.
  EXPECT_EQ(decodeRequest(R"({"killSwitch":true,"KILLSWITCH":null})").value().killSwitch, std::nullopt);
  EXPECT_EQ(decodeRequest(R"({"note":"a","note":null})").value().note, "a");
}

// Bad text is repaired and never fails the line. Each byte that belongs to no valid sequence gives
// one replacement: the overlong C0 AF gives two, and the encoded surrogate ED A0 80 gives three.
// An escaped half of a pair gives one, while the full pair d83d de00 joins into U+1F600.
TEST(PipeJson, InvalidUtf8InTextsBecomesTheReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  EXPECT_EQ(decodeRequest("{\"note\":\"a\xFF"
                          "b\"}")
                .value()
                .note,
            "a" + replacement + "b");
  EXPECT_EQ(decodeRequest("{\"note\":\"\xC0\xAF\"}").value().note, replacement + replacement);
  EXPECT_EQ(decodeRequest("{\"note\":\"\xED\xA0\x80\"}").value().note,
            replacement + replacement + replacement);
  EXPECT_EQ(decodeRequest(R"({"note":"x\ud800y"})").value().note, "x" + replacement + "y");
  EXPECT_EQ(decodeRequest(R"({"note":"\udc00"})").value().note, replacement);
  EXPECT_EQ(decodeRequest(R"({"note":"\ud83d\ude00"})").value().note, "\xF0\x9F\x98\x80");
  EXPECT_EQ(decodeRequest("{\"note\":\"caf\xC3\xA9\"}").value().note, "caf\xC3\xA9");
}

TEST(PipeJson, ParsedDocumentsKeepTheLastDuplicate) {
  const auto parsed = parseJson(R"({"a":1,"a":{"b":2},"c":[1,2]})");
  ASSERT_TRUE(parsed.ok());
  // The later duplicate replaces the earlier value outright, even when its type differs: the
  // number 1 gives way to an object.
  EXPECT_EQ(parsed.value()["a"], json({{"b", 2}}));
  EXPECT_FALSE(parseJson("{\"a\":").ok());
  EXPECT_FALSE(parseJson("{\"a\":1} trailing").ok());
  EXPECT_EQ(parseJson("\"\xFF\"").value(), json("\xEF\xBF\xBD"));
}

struct EncodeCase {
  json value;
  std::string text;
};

// Names sort by byte value, so "Z" comes before "z". The characters <, > and & and the separators
// U+2028 and U+2029 are written as escapes, so an answer cannot break a line in a reader that
// splits on them. The largest unsigned counter must come out digit for digit, which a detour
// through a double would lose.
TEST(PipeJson, AnswersAreCompactSortedAndEscaped) {
  const std::vector<EncodeCase> cases = {
      {json{{"version", "2.5.0"}, {"id", 5}}, R"({"id":5,"version":"2.5.0"})"},
      {json{{"state", "connected"}, {"since", 1714557600000}, {"id", 1}, {"blocking", true}},
       R"({"blocking":true,"id":1,"since":1714557600000,"state":"connected"})"},
      {json{{"b", json{{"z", 1}, {"Z", 2}, {"a", nullptr}}}, {"a", json::array({3, "x"})}},
       R"({"a":[3,"x"],"b":{"Z":2,"a":null,"z":1}})"},
      {json{{"error", "<script>&</script>"}}, R"({"error":"\u003cscript\u003e\u0026\u003c/script\u003e"})"},
      {json{{"t",
             "a\xE2\x80\xA8"
             "b\xE2\x80\xA9"
             "c"}},
       R"({"t":"a\u2028b\u2029c"})"},
      {json{{"t", "bad\xFF"}}, "{\"t\":\"bad\xEF\xBF\xBD\"}"},
      {json{{"t", "tab\tquote\"nl\n\x01"}}, R"({"t":"tab\tquote\"nl\n\u0001"})"},
      {json{{"rx", UINT64_MAX}, {"tx", 0}}, R"({"rx":18446744073709551615,"tx":0})"},
      {json{{"files", json::object()}, {"id", 9}}, R"({"files":{},"id":9})"},
      {json{{"r", 0.1}}, R"({"r":0.1})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encodeJson(c.value), c.text);
}

// Counts are per byte, not per sequence: F4 90 80 80 lies above U+10FFFF and becomes four
// replacements. A continuation byte without a lead, such as A9, is replaced and the text after it
// is kept.
TEST(PipeJson, RepairUtf8ReplacesEachBadByte) {
  EXPECT_EQ(repairUtf8("ok"), "ok");
  EXPECT_EQ(repairUtf8("a\xFF\xFE"
                       "b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(repairUtf8("\xA9tail"), "\xEF\xBF\xBDtail");
  EXPECT_EQ(repairUtf8("\xF4\x90\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(repairUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace brenvik

namespace brenvik {
namespace {

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(PipeJson, NestingIsBoundedAtSixtyFourLevels) {
  // The request's own object is the first level.
  const auto inside = decodeRequest("{\"id\":1,\"config\":" + nested(63) + "}");
  ASSERT_TRUE(inside.ok()) << inside.error().message();
  EXPECT_EQ(inside.value().config, nested(63));
  for (const std::size_t depth : {64, 100000}) {
    // The limit has to hold for each way a member is handled: kept as raw text, read as a list, or
    // ignored. For "addresses" the depth error must win over the complaint about its type. At
    // depth 100,000 the check must also not recurse once per level, or the stack would overflow.
    for (const char* member : {"config", "split", "addresses", "extra"}) {
      const std::string line = "{\"id\":1,\"" + std::string(member) + "\":" + nested(depth) + "}";
      const auto refused = decodeRequest(line);
      ASSERT_FALSE(refused.ok()) << member << " " << depth;
      EXPECT_EQ(refused.error().message(), "nested deeper than 64 levels");
    }
  }
  EXPECT_TRUE(parseJson(nested(64)).ok());
  EXPECT_EQ(parseJson(nested(65)).error().message(), "nested deeper than 64 levels");
  // The object around the 64 brackets counts as a level too, so this is 65.
  EXPECT_EQ(parseJson("{\"a\":" + nested(64) + "}").error().message(), "nested deeper than 64 levels");
  // Brackets inside texts are no nesting, escaped quotes included.
  EXPECT_TRUE(parseJson("[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]").ok());
  EXPECT_TRUE(decodeRequest("{\"note\":\"" + std::string(1000, '[') + "\"}").ok());
}

// A double ends near 1.8e308, so 1e400 has no finite value. It fails the line wherever it stands,
// even in members that are otherwise kept only as text.
TEST(PipeJson, NumbersADoubleCannotHoldAreErrorsNotCrashes) {
  for (const char* line : {R"({"id":1,"split":1e400})", R"({"id":1,"split":[-1e400]})", R"({"mtu":1e400})",
                           R"({"id":1e400})", R"({"config":{"a":{"b":1E+999}}})"}) {
    EXPECT_FALSE(decodeRequest(line).ok()) << line;
  }
  const auto overflow = parseJson(R"({"port":1e400})");
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message(), "number overflow parsing '1e400'");
  // Inside a text the number is no number of the line.
  EXPECT_TRUE(decodeRequest(R"({"config":"{\"port\":1e400}"})").ok());
  // Too small is not too large: 1e-400 underflows towards zero and is accepted.
  EXPECT_TRUE(parseJson("1e-400").ok());
}

}  // namespace
}  // namespace brenvik
