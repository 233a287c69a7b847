/*
 * Supports the filter code with located errors, a transaction wrapper and the identity of the
 * running process. wrapErr and wrapSystemErr take their location from a default argument, which
 * the language evaluates at the call, so they must be called directly where the failure appears.
 * The identity has two independent parts, the executable's application id and the service SID from
 * the process token; permitWireGuardService turns both into match conditions.
 */
#include "service/firewall/helpers.h"

#include <string_view>

#include <fmt/format.h>
#include <unistd.h>

namespace brenvik::firewall {

namespace {

// The source file within the service's sources, without its extension ("firewall/rules").
std::optional<std::string> sourceName(const std::source_location& where) {
  const std::string_view path = where.file_name();
  // The last "service/" counts, so the same word in a parent directory does not matter:
  // "/src/service/firewall/rules.cpp" yields "firewall/rules". The 8 below is the length of
  // "service/".
  const std::size_t root = path.rfind("service/");
  if (root == std::string_view::npos || where.line() == 0) return std::nullopt;
  std::string_view name = path.substr(root + 8);
  const std::size_t dot = name.rfind('.');
  // A dot with a slash after it belongs to a directory name, so nothing is cut there.
  if (dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos)
    name = name.substr(0, dot);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

Error located(const Error& inner, const std::source_location& where) {
  if (auto name = sourceName(where))
    return Error(fmt::format("Firewall error at {}:{}: {}", *name, where.line(), inner.message()),
                 inner.code());
  return Error(fmt::format("Firewall error at unknown location: {}", inner.message()), inner.code());
}

// A group that holds the service's own SID: an owner group, enabled and nothing else, of the NT
// authority, with the service base RID first and at least six sub-authorities.
bool isServiceSid(const TokenGroup& group) {
  constexpr std::uint32_t wanted = kGroupEnabledByDefault | kGroupEnabled | kGroupOwner;
  const Sid& sid = group.sid;
  // The size test must come before front(), which is undefined on an empty list.
  return group.attributes == wanted && sid.valid() && sid.authority == kNtAuthority &&
         sid.subAuthorities.size() >= 6 && sid.subAuthorities.front() == kServiceIdBaseRid;
}

}  // namespace

Error wrapErr(PlatformCode code, std::source_location where) {
  return located(Error(platformCodeText(code), static_cast<int>(code)), where);
}

Error wrapSystemErr(int errnoValue, std::source_location where) {
  return located(Error::fromErrno(errnoValue), where);
}

Status runTransaction(FilterPlatform& platform, EngineHandle handle, const std::function<Status()>& body) {
  if (const PlatformCode code = platform.transactionBegin(handle, 0); code != kPlatformOk)
    return wrapErr(code);
  Status result = body();
  // The body's own error is returned; the abort's result is dropped so that it cannot hide the
  // first cause.
  if (!result) {
    (void)platform.transactionAbort(handle);
    return result;
  }
  if (const PlatformCode code = platform.transactionCommit(handle); code != kPlatformOk) {
    (void)platform.transactionAbort(handle);
    return wrapErr(code);
  }
  return {};
}

Result<SecurityDescriptor> getCurrentProcessSecurityDescriptor(FilterPlatform& platform) {
  std::vector<TokenGroup> groups;
  if (const PlatformCode code = platform.currentTokenGroups(groups); code != kPlatformOk)
    return wrapErr(code);
  for (const TokenGroup& group : groups) {
    // The first group that qualifies decides, and later ones are not looked at.
    if (!isServiceSid(group)) continue;
    SecurityDescriptor descriptor;
    descriptor.revision = 1;
    descriptor.selfRelative = true;
    descriptor.daclPresent = true;
    descriptor.daclDefaulted = false;
    descriptor.dacl.push_back({group.sid, TrusteeType::group, AccessMode::grant, kFwpActrlMatchFilter, 0});
    return descriptor;
  }
  return wrapErr(kErrorNoSuchGroup);
}

Result<ByteBlob> getCurrentProcessAppID(FilterPlatform& platform) {
  char path[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return wrapSystemErr(errno);
  // readlink cuts a long path without reporting it, so a completely filled buffer is treated as a
  // failure.
  if (static_cast<std::size_t>(length) >= sizeof path) return wrapErr(kErrorPathNotFound);
  ByteBlob appId;
  if (const PlatformCode code =
          platform.appIdFromFileName(std::string(path, static_cast<std::size_t>(length)), appId);
      code != kPlatformOk)
    return wrapErr(code);
  return appId;
}

}  // namespace brenvik::firewall
