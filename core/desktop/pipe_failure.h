#pragma once

#include <stdexcept>

namespace zelmor {

// A failed exchange with the tunnel service; the text (UTF-8) goes into the client's log lines.
class PipeFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelmor
