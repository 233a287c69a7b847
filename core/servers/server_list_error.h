#pragma once

#include <stdexcept>

namespace zelmor {

// A server list that could not even be read as text: the answer is not valid UTF-8. Every caller
// that joined that fetch gets it; a caller that can go on without a fresh list catches it.
class ServerListError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelmor
