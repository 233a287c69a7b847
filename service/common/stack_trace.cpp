#include "service/common/stack_trace.h"

#include <fmt/format.h>
// Frames are resolved through GCC's libbacktrace, which reads the program's own symbols.
#define BOOST_STACKTRACE_USE_BACKTRACE
#include <boost/stacktrace.hpp>

namespace brenvik {

std::string currentStack(std::size_t skip, std::size_t maxBytes) {
  // The extra one hides this function's own frame; the largest size_t sets no practical depth
  // limit.
  const boost::stacktrace::stacktrace trace(skip + 1, static_cast<std::size_t>(-1));
  std::string text;
  std::size_t index = 0;
  for (const auto& frame : trace) {
    std::string line = fmt::format("{:>2}# {}", index++, frame.name().empty() ? "??" : frame.name());
    const std::string file = frame.source_file();
    if (!file.empty()) line += fmt::format(" at {}:{}", file, frame.source_line());
    line += fmt::format(" [{}]\n", frame.address());
    // Checked before appending, so the text ends with a whole line.
    if (text.size() + line.size() > maxBytes) break;
    text += line;
  }
  return text;
}

}  // namespace brenvik
