#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace brenvik {

// An IPv4 or IPv6 address (no zone). A default-made address is "no address" and prints as
// "invalid IP". IPv6 text follows RFC 5952 (lower case, the longest run of zero groups shortened).
class IpAddress {
public:
  IpAddress() = default;
  static IpAddress v4(std::array<std::uint8_t, 4> bytes);
  static IpAddress v6(std::array<std::uint8_t, 16> bytes);
  static std::optional<IpAddress> parse(std::string_view text);

  bool valid() const { return _family != 0; }
  bool is4() const { return _family == 4; }
  bool is6() const { return _family == 6; }
  // An IPv6 address of the ::ffff:a.b.c.d form.
  bool is4In6() const;
  // The plain IPv4 address of an IPv4-mapped one; any other address unchanged.
  IpAddress unmapped() const;
  bool isUnspecified() const;
  // 169.254.0.0/16 and fe80::/10.
  bool isLinkLocalUnicast() const;
  int bitLength() const { return is4() ? 32 : is6() ? 128 : 0; }

  // The address bytes: 4 for IPv4, 16 for IPv6.
  std::string_view bytes() const;
  std::string toString() const;

  auto operator<=>(const IpAddress&) const = default;

private:
  std::uint8_t _family = 0;  // 0, 4 or 6
  std::array<std::uint8_t, 16> _bytes{};
};

}  // namespace brenvik

template <>
struct fmt::formatter<brenvik::IpAddress> : fmt::formatter<std::string_view> {
  auto format(const brenvik::IpAddress& address, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(address.toString(), ctx);
  }
};
