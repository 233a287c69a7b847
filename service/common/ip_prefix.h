#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "service/common/ip_address.h"

namespace brenvik {

// An address with a prefix length ("10.8.0.2/32", "::/0"). The address keeps its host bits, as an
// interface address does; masked() clears them.
class IpPrefix {
public:
  IpPrefix() = default;
  IpPrefix(IpAddress address, int bits) : _address(address), _bits(bits) {}
  static std::optional<IpPrefix> parse(std::string_view text);
  // The prefix that holds exactly this address (/32 or /128).
  static IpPrefix host(IpAddress address) { return {address, address.bitLength()}; }

  const IpAddress& address() const { return _address; }
  int bits() const { return _bits; }
  bool valid() const { return _address.valid() && _bits >= 0 && _bits <= _address.bitLength(); }
  bool isHost() const { return valid() && _bits == _address.bitLength(); }
  IpPrefix masked() const;
  bool contains(const IpAddress& address) const;
  std::string toString() const;

  auto operator<=>(const IpPrefix&) const = default;

private:
  IpAddress _address;
  int _bits = -1;
};

}  // namespace brenvik

template <>
struct fmt::formatter<brenvik::IpPrefix> : fmt::formatter<std::string_view> {
  auto format(const brenvik::IpPrefix& prefix, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(prefix.toString(), ctx);
  }
};
