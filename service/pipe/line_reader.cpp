/*
 * Buffers what the connection gives and cuts one line off the front per call; bytes beyond it stay
 * for the next call. Each round searches the buffer, then checks length and end of stream, and
 * reads more only if neither settles it.
 */
#include "service/pipe/line_reader.h"

#include <algorithm>

namespace brenvik {

namespace {

void dropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

LineReader::Outcome LineReader::next(std::string& line) {
  while (true) {
    // Starts where the last search stopped, so a long line arriving in pieces is not searched
    // again from its beginning.
    const std::size_t end = _pending.find('\n', _scanned);
    if (end != std::string::npos) {
      if (end + 1 > kMaxLine) return Outcome::tooLong;
      line.assign(_pending, 0, end);
      _pending.erase(0, end + 1);
      _scanned = 0;
      dropCarriageReturn(line);
      return Outcome::line;
    }
    _scanned = _pending.size();
    if (_pending.size() >= kMaxLine) return Outcome::tooLong;
    if (_ended) {
      if (_pending.empty()) return Outcome::end;
      line = std::move(_pending);
      _pending.clear();
      _scanned = 0;
      dropCarriageReturn(line);
      return Outcome::line;
    }
    if (_chunk.empty()) _chunk.resize(kReadChunk);
    // The length check above leaves room for at least one byte; a read of zero bytes would be
    // taken for the end of the stream.
    const std::size_t room = std::min(kReadChunk, kMaxLine - _pending.size());
    auto got = _connection.read(_chunk.data(), room);
    if (!got) return Outcome::failed;
    if (got.value() == 0) _ended = true;
    _pending.append(_chunk.data(), got.value());
  }
}

}  // namespace brenvik
