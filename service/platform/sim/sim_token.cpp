/*
 * Models a process token by one environment variable: granting stores a SID's text there, and
 * building a token parses that text back and adds it to three ordinary groups. The calling process
 * is looked up with getenv and another process through its /proc environ file, and both ways end
 * in tokenGroups(), so the same value gives the same groups. The /proc file shows the environment
 * as of exec, so an identity granted later by setenv shows in the process itself and in what it
 * starts, but not there.
 */
#include "service/platform/sim/sim_token.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace brenvik::sim {

namespace {

// Everyone, authenticated users and the local logon group, as an ordinary token holds them.
std::vector<TokenGroup> ordinaryGroups() {
  const std::uint32_t enabled = kGroupMandatory | kGroupEnabledByDefault | kGroupEnabled;
  return {
      {Sid{{0, 0, 0, 0, 0, 1}, {0}}, enabled},
      {Sid{kNtAuthority, {11}}, enabled},
      {Sid{{0, 0, 0, 0, 0, 2}, {0}}, enabled},
  };
}

}  // namespace

// The hash runs on from round to round instead of starting afresh, and the round number is mixed
// in, so each number depends on those before it. Upper-casing covers ASCII letters, so "Abc" and
// "ABC" give the same SID.
Sid serviceSidFor(const std::string& serviceName) {
  // FNV-1a over the upper-case name, spread over five sub-authorities.
  std::uint64_t hash = 1469598103934665603ull;
  std::vector<std::uint32_t> subs{kServiceIdBaseRid};
  for (int round = 0; round < 5; ++round) {
    for (char c : serviceName) {
      const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
    }
    hash = (hash ^ static_cast<std::uint64_t>(round)) * 1099511628211ull;
    subs.push_back(static_cast<std::uint32_t>(hash >> 32));
  }
  return Sid{kNtAuthority, subs};
}

void grantServiceIdentity(const Sid& sid) {
  setenv(kServiceSidVariable, sid.toString().c_str(), 1);
}

void dropServiceIdentity() {
  unsetenv(kServiceSidVariable);
}

std::vector<TokenGroup> tokenGroups(const std::optional<std::string>& serviceSid) {
  std::vector<TokenGroup> groups = ordinaryGroups();
  if (serviceSid) {
    // Text that does not parse as a SID adds no group, which leaves an ordinary token.
    if (auto sid = Sid::parse(*serviceSid))
      groups.push_back({*sid, kGroupEnabledByDefault | kGroupEnabled | kGroupOwner});
  }
  return groups;
}

std::vector<TokenGroup> currentTokenGroups() {
  const char* value = std::getenv(kServiceSidVariable);
  return tokenGroups(value ? std::optional<std::string>(value) : std::nullopt);
}

std::optional<std::vector<TokenGroup>> tokenGroupsOf(int pid) {
  // Read with plain calls: a stream's read of a process that ends under it throws.
  const int fd = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string environ;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      // No value means the environment could not be read; a process without the identity gives the
      // ordinary groups instead.
      return std::nullopt;
    }
    if (got == 0) break;
    environ.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  const std::string prefix = std::string(kServiceSidVariable) + "=";
  std::optional<std::string> serviceSid;
  std::size_t at = 0;
  while (at < environ.size()) {
    std::size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    // The prefix includes the "=", so a variable whose longer name begins the same way does not
    // match.
    if (environ.compare(at, prefix.size(), prefix) == 0)
      serviceSid = environ.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return tokenGroups(serviceSid);
}

}  // namespace brenvik::sim
