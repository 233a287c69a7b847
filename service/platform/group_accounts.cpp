/*
 * Reads group facts inside the process and changes groups by running the system's own tools. The
 * lookups use lookUpGroup and getpwnam, while create and addMember pass an argument list to
 * runTool, which waits for the child and turns its ending into a Status. Callers share one
 * stateless instance.
 */
#include "service/platform/group_accounts.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "service/common/group_lookup.h"

extern char** environ;

namespace brenvik {

namespace {

// Runs a system tool by absolute path with an argument list (no shell).
Status runTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  // posix_spawn reads the list up to a null pointer. The entries point into args, which must stay
  // unchanged until the spawn.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno.
  if (const int failed = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); failed != 0) {
    return wrap(args[0], Error::fromErrno(failed));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return wrap(args[0], Error::fromErrno(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The status is the raw wait value: exit code 9 shows as 2304 (9 * 256).
    return Error(fmt::format("{} failed (status {})", args[0], status));
  }
  return {};
}

class SystemGroupAccounts final : public GroupAccounts {
public:
  bool exists(const std::string& group) override { return lookUpGroup(group).has_value(); }
  Status create(const std::string& group) override {
    return runTool({"/usr/sbin/groupadd", "--system", group});
  }
  bool isMember(const std::string& user, const std::string& group) override {
    const auto entry = lookUpGroup(group);
    if (!entry) return false;
    // The primary group stands in the passwd entry and is often missing from the group's member
    // list, so both are looked at.
    if (const passwd* account = getpwnam(user.c_str()); account != nullptr && account->pw_gid == entry->id) {
      return true;
    }
    return std::find(entry->members.begin(), entry->members.end(), user) != entry->members.end();
  }
  Status addMember(const std::string& user, const std::string& group) override {
    // Without -a, -G would replace the user's supplementary groups instead of adding one.
    return runTool({"/usr/sbin/usermod", "-a", "-G", group, user});
  }
};

}  // namespace

GroupAccounts& systemGroupAccounts() {
  static SystemGroupAccounts accounts;
  return accounts;
}

}  // namespace brenvik
