/*
 * Turns text, numbers and times into display forms. quote() and characterCount() walk UTF-8
 * through decodeUtf8(), which reports a length of at least one even for bad input, so their loops
 * end on any bytes, and the padding functions rely on that count. escapeControls() instead looks
 * at raw bytes and lets invalid ones through. The two time functions use the process's local zone.
 */
#include "service/common/text_format.h"

#include <ctime>

namespace brenvik {

namespace {

// Decodes one UTF-8 character at `pos`; returns its code point and length, or -1 and 1 for a byte
// that does not start a valid, shortest-form character (surrogates included).
std::pair<std::int32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::int32_t code = 0;
  std::int32_t minimum = 0;
  // C0 and C1 could start only overlong forms of ASCII, and a lead above F4 would exceed U+10FFFF,
  // so these bytes fall through to the error case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {-1, 1};
  }
  // A character cut off by the end of the text is reported byte by byte: E2 82, the start of a
  // three-byte character, gives -1 twice.
  if (pos + length > text.size()) return {-1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {-1, 1};
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 0x03, and 0x03 << 6 | 0x29
    // is 0xE9, "é".
    code = (code << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, which is below
  // the three-byte minimum of 0x800 and is refused.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {-1, 1};
  return {code, length};
}

// Characters that are shown as they are inside quotes: everything but controls, spaces other than
// the ASCII space, format characters, private use and non-characters.
bool printable(std::int32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  if (c < 0xA0 || c == 0xA0 || c == 0xAD) return false;
  if (c == 0x061C || c == 0x180E || c == 0x1680 || c == 0x06DD || c == 0x070F || c == 0x3000) return false;
  if (c >= 0x0600 && c <= 0x0605) return false;
  if (c >= 0x2000 && c <= 0x200F) return false;
  if (c >= 0x2028 && c <= 0x202F) return false;
  if (c >= 0x205F && c <= 0x206F) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return false;
  // The last two code points of each plane are non-characters; the mask ignores the plane and the
  // lowest bit, so it catches U+1FFFE as well as U+FFFF.
  if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return false;
  if (c == 0x110BD || (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000) return false;
  return true;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [code, length] = decodeUtf8(text, pos);
    if (code < 0) {
      // Only this one byte is consumed, so a valid character right after a stray byte is still
      // decoded and shown.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
    } else if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (printable(code)) {
      out.append(text.substr(pos, length));
    } else {
      switch (code) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (code < 0x20 || code == 0x7F) {
            out += fmt::format("\\x{:02x}", code);
          } else if (code < 0x10000) {
            out += fmt::format("\\u{:04x}", code);
          } else {
            out += fmt::format("\\U{:08x}", code);
          }
      }
    }
    pos += length;
  }
  out += '"';
  return out;
}

// Counts code points, not screen columns: a letter followed by a combining accent counts as two.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count)
    pos += decodeUtf8(text, pos).second;
  return count;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    c = asciiLower(c);
  return lowered;
}

std::string padLeft(std::string_view text, std::size_t width) {
  const std::size_t count = characterCount(text);
  // Compares before subtracting because the sizes are unsigned; text already wider than `width` is
  // returned whole, never cut.
  std::string out(count < width ? width - count : 0, ' ');
  out.append(text);
  return out;
}

std::string padRight(std::string_view text, std::size_t width) {
  const std::size_t count = characterCount(text);
  std::string out(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string hexText(std::uint64_t value) {
  return fmt::format("{:x}", value);
}

std::string fixedText(double value, int digits) {
  return fmt::format("{:.{}f}", value, digits);
}

std::string formatBytes(std::uint64_t bytes) {
  // Units step by 1024 although they are labelled KB, MB and GB: 1536 bytes gives "1.5 KB".
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes < kKiB) return fmt::format("{} B", bytes);
  if (bytes < kMiB) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / kKiB);
  if (bytes < kGiB) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMiB);
  return fmt::format("{:.2f} GB", static_cast<double>(bytes) / kGiB);
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900,
                                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const long offset = local.tm_gmtoff;
  // A zone that is at offset zero at that moment, such as London in winter, gets "Z" too.
  if (offset == 0) return text + "Z";
  // Works on the magnitude so that the sign is written once: -12600 seconds is 210 minutes, giving
  // "-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return text + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string logTimestamp(std::chrono::system_clock::time_point when) {
  const auto sinceEpoch = when.time_since_epoch();
  // Rounding down, not toward zero, keeps the milliseconds within 0 to 999 before 1970 too: -1 ms
  // becomes second -1 and 999 ms.
  auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else if (byte == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // The separators are E2 80 A8 and E2 80 A9; skipping two here plus the loop's own step
      // passes the whole sequence.
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace brenvik
