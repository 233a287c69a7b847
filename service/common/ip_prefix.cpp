/*
 * Parses, masks, tests and prints address prefixes. Membership is decided by running both the
 * prefix and the tested address through masked() and comparing the results, so host bits on either
 * side do not matter.
 */
#include "service/common/ip_prefix.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace brenvik {

std::optional<IpPrefix> IpPrefix::parse(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto address = IpAddress::parse(text.substr(0, slash));
  const std::string_view bitsText = text.substr(slash + 1);
  // The length has one spelling only: "/0" and "/8" pass, "/08" and "/+8" do not.
  if (!address || bitsText.empty() || bitsText.size() > 3 || (bitsText.size() > 1 && bitsText[0] == '0') ||
      bitsText.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int bits = 0;
  const auto [end, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
  if (ec != std::errc() || end != bitsText.data() + bitsText.size() || bits > address->bitLength()) {
    return std::nullopt;
  }
  return IpPrefix(*address, bits);
}

IpPrefix IpPrefix::masked() const {
  if (!valid()) return *this;
  const std::string_view raw = _address.bytes();
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Counts the network bits in this byte. For a /20 the first two bytes keep 8, the third keeps
    // 4 (mask 0xF0), and the fourth clamps from -4 to 0.
    const int keep = std::clamp(_bits - static_cast<int>(i) * 8, 0, 8);
    const auto mask = static_cast<std::uint8_t>(keep == 0 ? 0 : 0xFF << (8 - keep));
    bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(raw[i]) & mask);
  }
  if (_address.is4()) return {IpAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]}), _bits};
  return {IpAddress::v6(bytes), _bits};
}

bool IpPrefix::contains(const IpAddress& address) const {
  // Families must match, so an IPv4 prefix never contains an IPv4-mapped address unless the caller
  // unmaps it first.
  if (!valid() || address.is4() != _address.is4() || address.is6() != _address.is6()) return false;
  return IpPrefix(address, _bits).masked().address() == masked().address();
}

std::string IpPrefix::toString() const {
  if (!valid()) return "invalid Prefix";
  return fmt::format("{}/{}", _address.toString(), _bits);
}

}  // namespace brenvik
