#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace zelmor {

// The outcome of reading a value from outside: the value, or the reason it was refused. The
// reason names the member at fault, never the text that came in.
template <typename T>
struct Parsed {
  std::optional<T> value;
  QString error;

  static Parsed ok(T value) { return {std::move(value), {}}; }
  static Parsed failure(QString error) { return {std::nullopt, std::move(error)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace zelmor
