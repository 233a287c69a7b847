#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/platform/pipe_socket.h"

namespace brenvik {

// Cuts a connection's byte stream into lines: a line ends at "\n", one "\r" right before it is
// dropped, and the last line of the stream counts even without "\n". A line that does not fit in
// 1 MiB, "\n" included, is too long.
class LineReader {
public:
  static constexpr std::size_t kReadChunk = 65536;
  static constexpr std::size_t kMaxLine = 1024 * 1024;

  enum class Outcome { line, end, tooLong, failed };

  explicit LineReader(PipeConnection& connection) : _connection(connection) {}

  // The next line into `line` (without its end), or why there is none.
  Outcome next(std::string& line);

private:
  PipeConnection& _connection;
  std::vector<char> _chunk;
  std::string _pending;
  std::size_t _scanned = 0;  // bytes of _pending already known to hold no "\n"
  bool _ended = false;
};

}  // namespace brenvik
