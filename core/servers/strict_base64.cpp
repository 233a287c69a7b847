/*
 * Decodes Base64 by shifting six-bit values into an accumulator and taking a byte out whenever
 * eight bits are there. The length and padding are checked first, and any failure drops the bytes
 * gathered so far.
 */
#include "core/servers/strict_base64.h"

namespace zelmor {

namespace {

int sextet(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

std::optional<QByteArray> strictBase64(const QString& text) {
  const qsizetype length = text.size();
  if (length % 4 != 0) return std::nullopt;
  qsizetype padding = 0;
  if (length > 0 && text.at(length - 1) == QLatin1Char('=')) ++padding;
  if (length > 1 && text.at(length - 2) == QLatin1Char('=')) ++padding;
  // Catches an ending like "=A", where the last but one character is "=" and the last is not.
  if (padding == 1 && text.at(length - 1) != QLatin1Char('=')) return std::nullopt;
  QByteArray bytes;
  bytes.reserve(length / 4 * 3);
  unsigned int bits = 0;
  int count = 0;
  for (qsizetype i = 0; i < length - padding; ++i) {
    const int value = sextet(text.at(i).unicode());
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.append(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // The bits left over in a padded group must be zero, or the text is not canonical.
  if ((bits & ((1U << count) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace zelmor
