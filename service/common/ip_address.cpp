/*
 * Reads, classifies and prints IP addresses held as a family number and 16 bytes. An IPv4 address
 * fills the first four bytes and leaves the rest zero, so the defaulted comparison can look at the
 * whole array. An IPv4-mapped address stays in family 6 and differs from its plain IPv4 form until
 * unmapped() converts it.
 */
#include "service/common/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace brenvik {

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> bytes) {
  IpAddress address;
  address._family = 4;
  std::copy(bytes.begin(), bytes.end(), address._bytes.begin());
  return address;
}

IpAddress IpAddress::v6(std::array<std::uint8_t, 16> bytes) {
  IpAddress address;
  address._family = 6;
  address._bytes = bytes;
  return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  // inet_pton needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  if (copy.find(':') == std::string::npos) {
    // inet_pton takes exactly four decimal parts, which is what an IPv4 text must be.
    std::array<std::uint8_t, 4> bytes{};
    if (inet_pton(AF_INET, copy.c_str(), bytes.data()) != 1) return std::nullopt;
    return v4(bytes);
  }
  std::array<std::uint8_t, 16> bytes{};
  if (inet_pton(AF_INET6, copy.c_str(), bytes.data()) != 1) return std::nullopt;
  return v6(bytes);
}

bool IpAddress::is4In6() const {
  if (!is6()) return false;
  for (int i = 0; i < 10; ++i) {
    if (_bytes[i] != 0) return false;
  }
  return _bytes[10] == 0xFF && _bytes[11] == 0xFF;
}

IpAddress IpAddress::unmapped() const {
  if (!is4In6()) return *this;
  return v4({_bytes[12], _bytes[13], _bytes[14], _bytes[15]});
}

bool IpAddress::isUnspecified() const {
  // Without this check the range below would be empty for "no address", and all_of would answer
  // true.
  if (!valid()) return false;
  const auto size = static_cast<std::size_t>(bitLength() / 8);
  return std::all_of(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(size),
                     [](auto b) { return b == 0; });
}

bool IpAddress::isLinkLocalUnicast() const {
  if (is4()) return _bytes[0] == 169 && _bytes[1] == 254;
  // The mask keeps the top two bits of the second byte, so fe80 to febf match and fec0 does not.
  if (is6()) return _bytes[0] == 0xFE && (_bytes[1] & 0xC0) == 0x80;
  return false;
}

// The view points into this object and must not outlive it. It is empty for "no address" and may
// hold zero bytes.
std::string_view IpAddress::bytes() const {
  return {reinterpret_cast<const char*>(_bytes.data()), static_cast<std::size_t>(bitLength() / 8)};
}

std::string IpAddress::toString() const {
  if (is4()) return fmt::format("{}.{}.{}.{}", _bytes[0], _bytes[1], _bytes[2], _bytes[3]);
  if (!is6()) return "invalid IP";
  if (is4In6()) return fmt::format("::ffff:{}.{}.{}.{}", _bytes[12], _bytes[13], _bytes[14], _bytes[15]);
  std::array<unsigned, 8> groups{};
  for (int i = 0; i < 8; ++i)
    groups[i] = static_cast<unsigned>(_bytes[2 * i] << 8 | _bytes[2 * i + 1]);
  // The longest run of at least two zero groups (the first of equal runs) becomes "::".
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0)
      ++j;
    if (j - i > bestLength && j - i >= 2) bestStart = i, bestLength = j - i;
    i = j;
  }
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      // The loop's own ++i steps over the last zero group. With 2001:db8:0:0:1:0:0:1 the run
      // starts at 2 with length 2, i becomes 3 and then 4, and the text ends as
      // "2001:db8::1:0:0:1".
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    text += fmt::format("{:x}", groups[i]);
  }
  return text;
}

}  // namespace brenvik
