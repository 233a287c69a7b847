#include "service/common/error.h"

#include <cstring>

#include "service/common/text_format.h"

namespace brenvik {

Error::Error(std::string message, std::optional<int> code) : _message(std::move(message)), _code(code) {}

Error Error::fromErrno(int errnoValue) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
  std::string message = text;
  // The platform's texts start with a capital; the service's error texts are lower case.
  if (!message.empty()) message[0] = asciiLower(message[0]);
  return Error(std::move(message), errnoValue);
}

Error wrap(std::string_view context, const Error& err) {
  std::string message;
  message.reserve(context.size() + 2 + err.message().size());
  message.append(context).append(": ").append(err.message());
  return Error(std::move(message), err.code());
}

std::string errorText(const std::optional<Error>& err) {
  return err ? err->message() : std::string("<nil>");
}

}  // namespace brenvik
