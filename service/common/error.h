#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace brenvik {

// A failure as a value: the text that ends up in logs and pipe answers, and the system code of the
// innermost failure when one is known (so callers can tell "already exists" from the rest).
class Error {
public:
  explicit Error(std::string message, std::optional<int> code = std::nullopt);

  // The failure of a system call from its errno value, with the system's text.
  static Error fromErrno(int errnoValue);

  const std::string& message() const { return _message; }
  std::optional<int> code() const { return _code; }
  bool hasCode(int code) const { return _code && *_code == code; }

private:
  std::string _message;
  std::optional<int> _code;
};

// Prefixes the error's text with a short context ("route to the server: ..."); the code is kept.
Error wrap(std::string_view context, const Error& err);

// The %v text of an optional error: its message, or "<nil>" when there is none.
std::string errorText(const std::optional<Error>& err);

}  // namespace brenvik

template <>
struct fmt::formatter<brenvik::Error> : fmt::formatter<std::string_view> {
  auto format(const brenvik::Error& err, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.message(), ctx);
  }
};
