#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zelmor::testing {

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and
// refuses duplicates: this turns a case's own words into such a name, so that each row of a
// table reads as what it checks (`ru_21_one`) instead of the bytes of its parameter.
inline std::string paramName(std::string_view words) {
  std::string name;
  bool gap = false;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? std::string("empty") : name;
}

}  // namespace zelmor::testing
