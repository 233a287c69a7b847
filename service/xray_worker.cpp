#include "service/xray_worker.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "service/common/write_all.h"
#include "service/platform/proxy_engine.h"
#include "service/tunnel/xray_config.h"

namespace brenvik {

namespace {

constexpr std::size_t kReadBuffer = 1024 * 1024;

// Up to and including the first "\n" (a longer line is read whole), or the end of the stream.
Result<std::string> readDocument() {
  std::string line;
  std::vector<char> buffer(kReadBuffer);
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (line.empty()) return wrap("no config", Error::fromErrno(errno));
      return line;
    }
    if (got == 0) {
      if (line.empty()) return Error("no config: EOF");
      return line;
    }
    const char* end = std::find(buffer.data(), buffer.data() + got, '\n');
    line.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    if (end != buffer.data() + got) return line;
  }
}

// An entry of the engine's own log, appended to the file it names.
void appendLogEntry(const std::string& path, std::string_view entry) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  writeAll(fd, entry);
  ::close(fd);
}

void drainInput() {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
  }
}

}  // namespace

Status runXrayWorker() {
  auto document = readDocument();
  if (!document) return document.error();

  // The engine's errors quote what it was given, user ids and keys too; its log file is read back by
  // the "logs" answer and the diagnostics, so they reach the file scrubbed as the start's answer is.
  auto writeLog = [secrets = documentSecrets(document.value())](const std::string& path,
                                                                std::string_view entry) {
    appendLogEntry(path, scrubSecrets(std::string(entry), secrets));
  };
  auto engine = makeProxyEngine();
  if (auto started = engine->start(document.value(), writeLog); !started) {
    std::string text = started.error().message();
    std::replace(text.begin(), text.end(), '\n', ' ');
    writeAll(STDOUT_FILENO, "error " + text + "\n");
    return {};
  }
  writeAll(STDOUT_FILENO, "ok\n");
  drainInput();
  writeAll(STDERR_FILENO, "stdin closed: closing the core\n");
  engine->close();
  return {};
}

}  // namespace brenvik
