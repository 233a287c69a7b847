#pragma once

#include <utility>
#include <variant>

#include "service/common/error.h"
#include "service/common/panic.h"

namespace brenvik {

// A value or the error that prevented it. Reading the value of a failed result is a bug and panics.
template <typename T>
class [[nodiscard]] Result {
public:
  Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : _state(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return _state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    check();
    return std::get<0>(_state);
  }
  const T& value() const& {
    check();
    return std::get<0>(_state);
  }
  // By value, so `for (auto& x : f().value())` on a temporary result stays valid.
  T value() && {
    check();
    return std::get<0>(std::move(_state));
  }
  T valueOr(T fallback) const { return ok() ? std::get<0>(_state) : std::move(fallback); }

  const Error& error() const {
    if (ok()) panic("error of a successful result");
    return std::get<1>(_state);
  }

private:
  void check() const {
    if (!ok()) panic("value of a failed result: " + std::get<1>(_state).message());
  }

  std::variant<T, Error> _state;
};

// Success or an error, for operations that give no value.
template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Error error) : _error(std::move(error)) {}

  bool ok() const { return !_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    if (ok()) panic("error of a successful result");
    return *_error;
  }
  // The %v form: "<nil>" on success.
  std::string text() const { return errorText(_error); }

private:
  std::optional<Error> _error;
};

using Status = Result<void>;

}  // namespace brenvik
