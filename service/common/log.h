#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "service/common/result.h"

// The service log: "tunnel.log" in the log folder, one line per event with a millisecond time stamp,
// blocks for multi-line texts, one ".1" backup made at 4 MiB.
//
// The log folder "Zelmor" lies in the program-data folder. A root service keeps it owned by root with
// the group of the pipeGroup setting, mode 0750, files 0640 (the group may read them); a service run
// by a user keeps it 0700 with files 0600. A folder owned by anyone else is refused (lines are then
// dropped), and no symbolic link is followed when a log file is opened, renamed or removed.
namespace brenvik {

inline constexpr std::uint64_t kLogRotateBytes = 4 * 1024 * 1024;
inline constexpr const char* kXrayLogLevel = "warning";

// The log folder, created (with missing parents) and checked on every call; a failure is ignored
// here and makes the writes into it fail.
std::string logDir();
// The log folder, or why it may not be used.
Result<std::string> checkedLogDir();
std::string logPath(std::string_view name);

// Moves a file of more than 4 MiB to its ".1" backup, replacing the old backup. Failures are ignored.
void rotate(const std::string& path);

// Opens a file of the log folder for appending (created when missing) with the folder's file mode.
// The caller owns the descriptor.
Result<int> openLogFile(std::string_view name);

// Appends one line to "tunnel.log". Never fails: a line that cannot be written is lost. Much of what
// a line carries comes from clients (request fields, error texts that quote them, engine output), so
// control characters and line separators in the message are escaped as escapeControls() does: no
// text can start a line of its own.
void logLine(std::string_view message);

template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  try {
    logLine(fmt::format(format, std::forward<Args>(args)...));
  } catch (...) {
    // Logging must never take the caller down.
  }
}

// A title line "── <title>" and one line "   <line>" per line of `text` (trailing newlines dropped),
// each escaped as logLine() escapes its message.
void logBlock(std::string_view title, std::string_view text);

// The app's note as a log line shows it: at most 4 KiB of it (cut at a character boundary, with a
// marker saying so), escaped, so one note cannot fill the log.
inline constexpr std::size_t kMaxLoggedNote = 4096;
std::string loggedNote(std::string_view note);

// The "log" section of the proxy engine's configuration; rotates "xray.log" unless the level is "none".
nlohmann::json xrayLogConfig(std::string_view level = kXrayLogLevel);

class ServiceLog {
public:
  // Closes the open log file, so the next line opens it again in the folder the environment names.
  static void resetForTesting();
};

}  // namespace brenvik
