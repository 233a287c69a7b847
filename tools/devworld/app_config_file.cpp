/*
 * Turns a description of the demo world into "key = value" text and puts it on disk in one step.
 * write() fills a temporary file in the same folder and renames it over the target, so a reader
 * finds either the old file or the complete new one.
 */
#include "tools/devworld/app_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelmor::devworld {

std::string AppConfigFile::text(const World& world) {
  std::string bases;
  // The comma goes before each base but the first: "a" and "b" become "a,b".
  for (const std::string& base : world.bases)
    bases += (bases.empty() ? "" : ",") + base;
  const std::string ca = world.ca.string();
  return "# Written by devworld: the API bases and the network check's pages of the demo world.\n"
         "api.bases = " +
         bases + "\napi.accessToken = " + world.token + "\napi.caCertificates = " + ca +
         "\nprobe.captivePortalHost = " + world.captiveHost +
         "\nprobe.speedTestHost = " + world.downloadsHost + "\nprobe.webSiteHost = " + world.downloadsHost +
         "\nprobe.caCertificates = " + ca + "\n";
}

void AppConfigFile::write(const std::filesystem::path& path, const World& world) {
  const std::string content = text(world);
  // Written beside and renamed into place, created private so the token is never readable by others.
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temporary.string() + ": " + std::strerror(errno));
  // The mode given to open counts only when the file is created, so a leftover temporary file gets
  // 0600 here before the token is written.
  const bool written = fchmod(fd, 0600) == 0 &&
                       ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // close may change errno, so the reason of a failed write is kept first.
  const int saved = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = written ? errno : saved;
    unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(failure));
  }
}

}  // namespace zelmor::devworld
