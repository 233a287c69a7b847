/*
 * Turns JSON text into requests and values, and values back into text. Incoming text goes through
 * a depth check, then repairJsonText, then the parser. decodeRequest next walks the repaired text
 * itself with topLevelMembers instead of a parsed tree, so that config and split keep their
 * spelling and members are applied in document order. The helpers that skip over text check little
 * on their own and rely on json::accept having passed it first. encodeJson goes the other way and
 * escapes some characters after the dump.
 */
#include "service/pipe/pipe_json.h"

#include <array>
#include <cstring>

#include "service/common/text_format.h"

namespace brenvik {

namespace {

using nlohmann::json;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 character at `pos`, or 0 when the byte starts none.
std::size_t validCharacterLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // C0 and C1 could only start overlong forms of ASCII characters, so the range begins at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A lower second byte would be an overlong form of a shorter character; the same goes for F0
    // below.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point there is.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is invalid, and the reads below must stay within
  // the text.
  if (pos + length > text.size()) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `pos`, or -1 when there is none.
int escapedUnit(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

std::string parseErrorText(const json::exception& error) {
  // "[json.exception.parse_error.101] parse error at ..." without the library's tag.
  std::string text = error.what();
  const std::size_t tagEnd = text.find("] ");
  // rfind from position 0 can match only at the start, so a tag further inside the message is left
  // alone.
  if (text.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos) text.erase(0, tagEnd + 2);
  return text;
}

// Finds the members of a top-level object in an already validated JSON text: each member's name
// literal and the text of its value, in document order.
struct MemberSpan {
  // Still has its quotes and escapes. Both views point into the scanned text, which must outlive
  // them.
  std::string_view name;
  std::string_view value;
};

std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
    ++pos;
  }
  return pos;
}

// Gives the position after the closing quote. An escape is passed as two characters, so the quote
// in \" does not end the string: for "a\"b", six characters long, the result from 0 is 6.
std::size_t skipString(std::string_view text, std::size_t pos) {
  ++pos;  // opening quote
  while (pos < text.size() && text[pos] != '"')
    pos += text[pos] == '\\' ? 2 : 1;
  return pos + 1;
}

// Gives the position after the value. Strings inside are skipped whole, so their brackets do not
// count: for {"a":"}"} the depth returns to 0 at index 8 and the result is 9.
std::size_t skipValue(std::string_view text, std::size_t pos) {
  if (text[pos] == '"') return skipString(text, pos);
  if (text[pos] == '{' || text[pos] == '[') {
    int depth = 0;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == '"') {
        pos = skipString(text, pos);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return pos + 1;
      }
      ++pos;
    }
    return pos;
  }
  // A number, true, false or null has no closing mark of its own and runs up to the next
  // separator, bracket or space.
  while (pos < text.size() && std::strchr(",}] \t\r\n", text[pos]) == nullptr)
    ++pos;
  return pos;
}

// Needs a valid text whose first character after spaces is "{". For {"id": 7} it gives one member,
// with the name "id" in its quotes and the value 7 without the space.
std::vector<MemberSpan> topLevelMembers(std::string_view text) {
  std::vector<MemberSpan> members;
  std::size_t pos = skipSpace(text, 0) + 1;  // '{'
  while (true) {
    pos = skipSpace(text, pos);
    if (pos >= text.size() || text[pos] == '}') return members;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    const std::size_t nameEnd = skipString(text, pos);
    const std::string_view name = text.substr(pos, nameEnd - pos);
    pos = skipSpace(text, nameEnd) + 1;  // ':'
    pos = skipSpace(text, pos);
    const std::size_t valueEnd = skipValue(text, pos);
    members.push_back({name, text.substr(pos, valueEnd - pos)});
    pos = valueEnd;
  }
}

enum class Field { id, method, config, split, uapi, addresses, mtu, dns, on, killSwitch, lan, note };

struct FieldName {
  std::string_view name;
  Field field;
};

constexpr std::array<FieldName, 12> kFields{{
    {"id", Field::id},
    {"method", Field::method},
    {"config", Field::config},
    {"split", Field::split},
    {"uapi", Field::uapi},
    {"addresses", Field::addresses},
    {"mtu", Field::mtu},
    {"dns", Field::dns},
    {"on", Field::on},
    {"killSwitch", Field::killSwitch},
    {"lan", Field::lan},
    {"note", Field::note},
}};

// Exact names are tried first and folded ones only after them, so "KILLSWITCH" still finds
// killSwitch. No match is not an error here; decodeRequest skips such a member.
std::optional<Field> matchField(const std::string& name) {
  for (const auto& entry : kFields) {
    if (entry.name == name) return entry.field;
  }
  const std::string folded = foldMemberName(name);
  for (const auto& entry : kFields) {
    if (foldMemberName(entry.name) == folded) return entry.field;
  }
  return std::nullopt;
}

Error typeError(std::string_view member, std::string_view expected) {
  return Error(fmt::format("cannot read member \"{}\" as {}", member, expected));
}

// A JSON integer that fits a signed 64-bit number; fractions, exponents and texts do not.
Result<std::int64_t> readInteger(std::string_view member, std::string_view literal, const json& value) {
  // An integer too large even for 64 unsigned bits reaches this point as a floating-point number
  // and fails the test.
  if (value.is_number_integer() && literal.find_first_of(".eE") == std::string_view::npos) {
    // The parser keeps a number without a minus sign as unsigned, so 9223372036854775808, one past
    // the signed limit, has to be caught before the conversion.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return typeError(member, "a 64-bit integer");
    }
    return value.get<std::int64_t>();
  }
  return typeError(member, "a 64-bit integer");
}

Result<std::vector<std::string>> readTextList(std::string_view member, const json& value) {
  if (!value.is_array()) return typeError(member, "a list of texts");
  std::vector<std::string> items;
  for (const auto& item : value) {
    // A null becomes an empty text and keeps its place: ["a", null] gives two items.
    if (item.is_null()) {
      items.emplace_back();
    } else if (item.is_string()) {
      items.push_back(item.get<std::string>());
    } else {
      return typeError(member, "a list of texts");
    }
  }
  return items;
}

// Writes one member into the request. The type is checked before the field is touched, so a member
// that fails leaves its own field as it was.
Status applyMember(PipeRequest& request, Field field, std::string_view member, std::string_view literal) {
  // These two are kept as raw text and not decoded, so number spellings and the order of keys
  // survive.
  if (field == Field::config || field == Field::split) {
    auto& raw = field == Field::config ? request.config : request.split;
    if (literal == "null") {
      raw.reset();
    } else {
      raw = std::string(literal);
    }
    return {};
  }
  // The literal comes from a text that json::accept has passed, which is why no exception is
  // handled here.
  const json value = json::parse(literal);
  if (value.is_null()) {
    // null leaves texts and numbers as they are, and unsets truth values and lists.
    if (field == Field::addresses) request.addresses.clear();
    if (field == Field::dns) request.dns.clear();
    if (field == Field::on) request.on.reset();
    if (field == Field::killSwitch) request.killSwitch.reset();
    if (field == Field::lan) request.lan.reset();
    return {};
  }
  switch (field) {
    case Field::id:
    case Field::mtu: {
      auto number = readInteger(member, literal, value);
      if (!number) return number.error();
      (field == Field::id ? request.id : request.mtu) = number.value();
      return {};
    }
    case Field::method:
    case Field::uapi:
    case Field::note: {
      if (!value.is_string()) return typeError(member, "a text");
      auto& text = field == Field::method ? request.method
                   : field == Field::uapi ? request.uapi
                                          : request.note;
      text = value.get<std::string>();
      return {};
    }
    case Field::addresses:
    case Field::dns: {
      auto list = readTextList(member, value);
      if (!list) return list.error();
      (field == Field::addresses ? request.addresses : request.dns) = std::move(list).value();
      return {};
    }
    case Field::on:
    case Field::killSwitch:
    case Field::lan: {
      if (!value.is_boolean()) return typeError(member, "a truth value");
      auto& flag = field == Field::on           ? request.on
                   : field == Field::killSwitch ? request.killSwitch
                                                : request.lan;
      flag = value.get<bool>();
      return {};
    }
    // Both have returned above; the labels keep the switch complete for every Field.
    case Field::config:
    case Field::split:
      break;
  }
  return {};
}

// Appends the character at `pos` (or U+FFFD for a byte that starts no valid one) and returns the
// position after what it consumed.
std::size_t copyCharacter(std::string_view text, std::size_t pos, std::string& out) {
  const std::size_t length = validCharacterLength(text, pos);
  if (length == 0) {
    out += kReplacement;
    // Only one byte is given up, so what follows is still read: E2 41 becomes U+FFFD and then "A".
    return pos + 1;
  }
  out.append(text.substr(pos, length));
  return pos + length;
}

}  // namespace

std::string foldMemberName(std::string_view name) {
  std::string folded;
  // Near the end substr gives a shorter piece, which matches neither sequence, so no separate
  // length check is needed.
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The two letters outside ASCII that fold onto ASCII ones: KELVIN SIGN and LONG S.
    if (name.substr(i, 3) == "\xE2\x84\xAA") {
      folded += 'k';
      // Together with the loop's own step this passes all three bytes of the character.
      i += 2;
    } else if (name.substr(i, 2) == "\xC5\xBF") {
      folded += 's';
      i += 1;
    } else {
      folded += asciiLower(name[i]);
    }
  }
  return folded;
}

// Counts open brackets outside strings without parsing, so it also works on text that is not valid
// JSON. With a limit of 2, "[[[" is refused at the third bracket.
bool nestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string.
        ++pos;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    pos = copyCharacter(text, pos, out);
  return out;
}

// Changes only the inside of strings, where it replaces broken UTF-8 and surrogate escapes without
// a partner, both of which the parser would refuse. Text outside strings is copied byte for byte,
// so faults there still reach the parser.
std::string repairJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    if (!inString) {
      if (c == '"') inString = true;
      out += c;
      ++pos;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      ++pos;
    } else if (c == '\\') {
      const int unit = escapedUnit(text, pos);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int next = escapedUnit(text, pos + 6);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out.append(text.substr(pos, 12));
          pos += 12;
        } else {
          out += "\\ufffd";
          // Only the first escape is consumed, so the one after it is judged by itself in the next
          // round.
          pos += 6;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A low surrogate that belonged to a pair was consumed with it above, so one met here
        // stands alone.
        out += "\\ufffd";
        pos += 6;
      } else {
        // Any other escape: copy the backslash and the character after it.
        out.append(text.substr(pos, pos + 1 < text.size() ? 2 : 1));
        // After a lone backslash at the very end this goes one past the size, which the loop's
        // test takes as the end.
        pos += 2;
      }
    } else {
      pos = copyCharacter(text, pos, out);
    }
  }
  return out;
}

Result<json> parseJson(std::string_view text) {
  if (nestedDeeperThan(text)) return Error(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
  const std::string repaired = repairJsonText(text);
  try {
    return json::parse(repaired);
  } catch (const json::exception& error) {
    // A syntax error, or a number out of range ("number overflow parsing '1e400'").
    return Error(parseErrorText(error));
  }
}

std::string encodeJson(const json& value) {
  // Written on one line with other scripts left unescaped. The replace handler puts U+FFFD where a
  // string holds invalid UTF-8; the default would throw.
  const std::string compact = value.dump(-1, ' ', false, json::error_handler_t::replace);
  // These characters can only occur inside strings, so a plain pass over the text is safe.
  std::string out;
  out.reserve(compact.size());
  for (std::size_t pos = 0; pos < compact.size(); ++pos) {
    const char c = compact[pos];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && pos + 2 < compact.size() && compact[pos + 1] == '\x80' &&
               (compact[pos + 2] == '\xA8' || compact[pos + 2] == '\xA9')) {
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029, which some readers treat as line ends.
      out += compact[pos + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      pos += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Result<PipeRequest> decodeRequest(std::string_view line) {
  if (nestedDeeperThan(line)) return Error(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
  const std::string repaired = repairJsonText(line);
  // Tests the text without exceptions. Everything below relies on it, including that there is a
  // character at `start`.
  if (!json::accept(repaired)) {
    auto parsed = parseJson(repaired);  // for the parser's own text of the fault
    return parsed ? Error("invalid request") : parsed.error();
  }
  const std::size_t start = skipSpace(repaired, 0);
  PipeRequest request;
  // A bare null is accepted as a request with every member at its default.
  if (repaired.compare(start, 4, "null") == 0) return request;
  if (repaired[start] != '{') return Error("a request must be a JSON object");
  // A repeated member is applied again, so the later one wins: {"mtu":1400,"MTU":1280} gives 1280,
  // whereas a later null would leave 1400.
  for (const MemberSpan& member : topLevelMembers(repaired)) {
    const std::string name = json::parse(member.name).get<std::string>();
    const auto field = matchField(name);
    if (!field) continue;
    // The first member that fails ends the decoding, and the partly filled request is dropped.
    if (auto applied = applyMember(request, *field, name, member.value); !applied) return applied.error();
  }
  return request;
}

}  // namespace brenvik
