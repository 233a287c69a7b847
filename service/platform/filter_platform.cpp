/*
 * Turns platform codes, GUIDs and security identifiers into text, and reads security identifiers
 * back. Sid::parse and Sid::toString treat the authority as one big-endian number, so a parsed Sid
 * prints as the same identifier, though leading zeros are dropped.
 */
#include "service/platform/filter_platform.h"

#include <charconv>

#include <fmt/format.h>

namespace brenvik {

// Codes without a case, 0 included, get the default text: 0 gives "Unknown error 0x00000000."
std::string platformCodeText(PlatformCode code) {
  switch (code) {
    case kErrorPathNotFound:
      return "The system cannot find the path specified.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorInvalidHandle:
      return "The handle is invalid.";
    case kErrorNoSuchGroup:
      return "The specified group does not exist.";
    case kFwpProviderNotFound:
      return "The provider does not exist.";
    case kFwpLayerNotFound:
      return "The layer does not exist.";
    case kFwpSubLayerNotFound:
      return "The sublayer does not exist.";
    case kFwpAlreadyExists:
      return "An object with that GUID or LUID already exists.";
    case kFwpTxnInProgress:
      return "The call is not allowed from within an explicit transaction.";
    case kFwpNoTxnInProgress:
      return "The call must be made from within an explicit transaction.";
    case kFwpTypeMismatch:
      return "The data type does not match the field.";
    default:
      return fmt::format("Unknown error 0x{:08X}.", code);
  }
}

// Prints the bytes in stored order without swapping any group: 01 02 03 04 05 06 starts
// "01020304-0506-".
std::string Guid::toString() const {
  const auto& b = bytes;
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

bool Sid::valid() const {
  return !subAuthorities.empty() && subAuthorities.size() <= 15;
}

// Authority bytes 0 0 0 0 0 5 add up to 5, so with the single sub-authority 80 the text is
// "S-1-5-80".
std::string Sid::toString() const {
  std::uint64_t value = 0;
  for (std::uint8_t byte : authority)
    value = (value << 8) | byte;
  std::string text = fmt::format("S-1-{}", value);
  for (std::uint32_t sub : subAuthorities)
    text += fmt::format("-{}", sub);
  return text;
}

std::optional<Sid> Sid::parse(const std::string& text) {
  if (text.rfind("S-1-", 0) != 0) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  const char* at = text.data() + 4;
  const char* end = text.data() + text.size();
  while (true) {
    std::uint64_t number = 0;
    // For an unsigned type from_chars takes no sign or space and reports overflow, so "S-1-5-" and
    // "S-1-5--1" are both refused.
    const auto [next, error] = std::from_chars(at, end, number);
    if (error != std::errc() || next == at) return std::nullopt;
    numbers.push_back(number);
    if (next == end) break;
    if (*next != '-') return std::nullopt;
    at = next + 1;
  }
  // The authority has six bytes; 2^48 would otherwise be cut to 0. The front exists, as the loop
  // ends only after storing a number.
  if (numbers.front() >= (std::uint64_t{1} << 48)) return std::nullopt;
  Sid sid;
  // Highest byte first: the shifts run from 40 down to 0, so 5 lands in the last byte.
  for (int i = 0; i < 6; ++i)
    sid.authority[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(numbers.front() >> (8 * (5 - i)));
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    // Refused rather than narrowed, which would turn 4294967296 into 0.
    if (numbers[i] > 0xFFFFFFFFu) return std::nullopt;
    sid.subAuthorities.push_back(static_cast<std::uint32_t>(numbers[i]));
  }
  // The number of sub-authorities is checked only here: "S-1-5" gets this far and fails for having
  // none.
  if (!sid.valid()) return std::nullopt;
  return sid;
}

}  // namespace brenvik
