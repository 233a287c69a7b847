#include "service/common/log.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/common/clock.h"
#include "service/common/group_lookup.h"
#include "service/common/program_data.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "service/common/write_all.h"

namespace brenvik {

namespace {

constexpr const char* kTunnelLog = "tunnel.log";

bool runningAsRoot() {
  return geteuid() == 0;
}
mode_t folderMode() {
  return runningAsRoot() ? 0750 : 0700;
}
mode_t fileMode() {
  return runningAsRoot() ? 0640 : 0600;
}

// The group that may read a root service's logs: the pipe group when it exists, else root's.
gid_t readerGroup() {
  const auto group = lookUpGroup(Settings::pipeGroup());
  return group ? group->id : 0;
}

// Gives an open folder or file of the logs its mode and, for a root service, the reader group. A mode
// that cannot be set refuses the file; a group that cannot be set leaves it readable by root alone.
Status shape(int fd, const struct stat& info, mode_t mode) {
  if ((info.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return Error::fromErrno(errno);
  if (runningAsRoot()) {
    const gid_t group = readerGroup();
    if (info.st_gid != group && fchown(fd, 0, group) != 0) {
      // Keeping root's group is the safe side of this failure.
    }
  }
  return {};
}

// Opens the log folder itself (never through a link) after making sure that it is ours and shaped
// as the service wants it.
Result<int> openLogFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  if (mkdir(path.c_str(), folderMode()) != 0 && errno != EEXIST)
    return wrap("log folder", Error::fromErrno(errno));
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return wrap("log folder", Error::fromErrno(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int saved = errno;
    close(fd);
    return wrap("log folder", Error::fromErrno(saved));
  }
  if (info.st_uid != geteuid()) {
    close(fd);
    return Error(fmt::format("log folder {} is owned by uid {}, not by this service", path, info.st_uid));
  }
  if (auto shaped = shape(fd, info, folderMode()); !shaped) {
    close(fd);
    return wrap("log folder", shaped.error());
  }
  return fd;
}

struct LogState {
  std::mutex mutex;
  int fd = -1;
  std::uint64_t count = 0;
};

LogState& state() {
  static LogState instance;
  return instance;
}

// Writes lines to "tunnel.log" under the log lock, reopening (and rotating) the file when needed.
void writeLines(const std::vector<std::string>& lines) {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  for (const std::string& line : lines) {
    if (log.fd >= 0 && log.count > kLogRotateBytes) {
      close(log.fd);
      log.fd = -1;
    }
    if (log.fd < 0) {
      if (!checkedLogDir()) return;
      rotate(logPath(kTunnelLog));
      auto opened = openLogFile(kTunnelLog);
      if (!opened) return;
      log.fd = opened.value();
      struct stat info {};
      log.count = fstat(log.fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }
    if (writeAll(log.fd, line) == line.size()) log.count += line.size();
  }
}

std::string stampedLine(std::string_view message) {
  std::string line = logTimestamp(serviceClock().wallNow());
  line.reserve(line.size() + message.size() + 2);
  line += ' ';
  line += escapeControls(message);
  line += '\n';
  return line;
}

}  // namespace

Result<std::string> checkedLogDir() {
  const std::string path = (std::filesystem::path(programDataDir()) / "Zelmor").string();
  auto folder = openLogFolder(path);
  if (!folder) return folder.error();
  close(folder.value());
  return path;
}

std::string logDir() {
  const auto checked = checkedLogDir();  // creates the folder; a failure shows in the writes
  return checked ? checked.value() : (std::filesystem::path(programDataDir()) / "Zelmor").string();
}

std::string logPath(std::string_view name) {
  return (std::filesystem::path(logDir()) / name).string();
}

void rotate(const std::string& path) {
  struct stat info {};
  if (fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) <= kLogRotateBytes) return;
  const std::string backup = path + ".1";
  // Neither call follows a link in the last part of the name.
  unlink(backup.c_str());
  rename(path.c_str(), backup.c_str());
}

Result<int> openLogFile(std::string_view name) {
  auto folderPath = checkedLogDir();
  if (!folderPath) return folderPath.error();
  auto folder = openLogFolder(folderPath.value());
  if (!folder) return folder.error();
  const std::string fileName(name);
  const int fd = openat(folder.value(), fileName.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode());
  const int saved = errno;
  close(folder.value());
  if (fd < 0) return wrap(fileName, Error::fromErrno(saved));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return Error(fmt::format("{}: not a file of this service", fileName));
  }
  if (auto shaped = shape(fd, info, fileMode()); !shaped) {
    close(fd);
    return wrap(fileName, shaped.error());
  }
  return fd;
}

void logLine(std::string_view message) {
  try {
    writeLines({stampedLine(message)});
  } catch (...) {
  }
}

void logBlock(std::string_view title, std::string_view text) {
  try {
    while (!text.empty() && text.back() == '\n')
      text.remove_suffix(1);
    std::vector<std::string> lines;
    lines.push_back(stampedLine(fmt::format("\u2500\u2500 {}", title)));
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line =
          text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
      lines.push_back(stampedLine(fmt::format("   {}", line)));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    writeLines(lines);
  } catch (...) {
  }
}

std::string loggedNote(std::string_view note) {
  if (note.size() <= kMaxLoggedNote) return escapeControls(note);
  std::size_t cut = kMaxLoggedNote;
  // Back to the start of the character that the cut would split.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(note[cut]) & 0xC0) == 0x80; ++back)
    --cut;
  return fmt::format("{} [note cut at {} of {} bytes]", escapeControls(note.substr(0, cut)), cut,
                     note.size());
}

nlohmann::json xrayLogConfig(std::string_view level) {
  if (level == "none") return {{"loglevel", "none"}, {"access", "none"}, {"error", "none"}};
  const std::string path = logPath("xray.log");
  rotate(path);
  return {{"loglevel", std::string(level)}, {"access", "none"}, {"error", path}, {"dnsLog", false}};
}

void ServiceLog::resetForTesting() {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  if (log.fd >= 0) close(log.fd);
  log.fd = -1;
  log.count = 0;
}

}  // namespace brenvik
