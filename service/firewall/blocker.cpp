/*
 * Opens a dynamic filtering session and fills it with a provider, a sublayer and the planned
 * filters in one transaction. enable drives the sequence: a Session takes over the engine handle
 * first, then the transaction body registers the base objects, gathers the service's identity and
 * adds the filters built from both. Handle 0 means "no session" throughout, so an empty or
 * moved-from Session has nothing to close.
 */
#include "service/firewall/blocker.h"

#include <cerrno>
#include <utility>

#include <sys/random.h>

#include "service/firewall/helpers.h"

namespace brenvik::firewall {

namespace {

// A random (version 4) GUID.
Result<Guid> newGuid() {
  Guid guid;
  std::size_t filled = 0;
  while (filled < guid.bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is already filled.
    const ssize_t got = getrandom(guid.bytes.data() + filled, guid.bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return wrapSystemErr(errno);
    }
    filled += static_cast<std::size_t>(got);
  }
  // Puts 4 in the version nibble (0xAB becomes 0x4B); the next line sets the variant bits to
  // binary 10 (0xFF becomes 0xBF).
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

Session::Session(Session&& other) noexcept
    : _platform(other._platform), _handle(std::exchange(other._handle, 0)) {}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    // The session held so far must be closed before its handle is overwritten, or nothing could
    // close it later.
    close();
    _platform = other._platform;
    _handle = std::exchange(other._handle, 0);
  }
  return *this;
}

void Session::close() {
  if (_handle == 0) return;
  // Nothing useful can be done about a failed close; the handle is gone either way.
  (void)_platform->engineClose(_handle);
  _handle = 0;
}

Result<EngineHandle> createWfpSession(FilterPlatform& platform) {
  SessionOptions session;
  session.display = {"Zelmor", "Zelmor VPN Kill Switch"};
  // This flag ties the added objects to the session's life; close() relies on it, as it deletes no
  // filter by itself.
  session.flags = kSessionFlagDynamic;
  session.txnWaitTimeoutMs = kInfiniteWait;
  EngineHandle handle = 0;
  if (const PlatformCode code = platform.engineOpen(session, handle); code != kPlatformOk)
    return wrapErr(code);
  return handle;
}

Result<BaseObjects> registerBaseObjects(FilterPlatform& platform, EngineHandle handle) {
  auto providerKey = newGuid();
  if (!providerKey) return providerKey.error();
  auto subLayerKey = newGuid();
  if (!subLayerKey) return subLayerKey.error();
  const BaseObjects base{providerKey.value(), subLayerKey.value()};

  Provider provider;
  provider.key = base.provider;
  provider.display = {"Zelmor", "Zelmor VPN provider"};
  if (const PlatformCode code = platform.providerAdd(handle, provider); code != kPlatformOk)
    return wrapErr(code);

  SubLayer subLayer;
  subLayer.key = base.subLayer;
  subLayer.display = {"Zelmor filters", "Permissive and blocking filters"};
  // Refers to the provider by key, which is why the provider is added first.
  subLayer.providerKey = base.provider;
  subLayer.weight = 0xFFFF;
  if (const PlatformCode code = platform.subLayerAdd(handle, subLayer); code != kPlatformOk)
    return wrapErr(code);
  return base;
}

Result<Session> enable(FilterPlatform& platform, Luid adapter, bool lan) {
  auto handle = createWfpSession(platform);
  if (!handle) return handle.error();
  // Owns the handle from here on, so leaving this function on any path but success closes it.
  Session session(platform, handle.value());
  const Status body = runTransaction(platform, handle.value(), [&]() -> Status {
    auto base = registerBaseObjects(platform, handle.value());
    if (!base) return base.error();
    auto appId = getCurrentProcessAppID(platform);
    if (!appId) return appId.error();
    auto descriptor = getCurrentProcessSecurityDescriptor(platform);
    if (!descriptor) return descriptor.error();
    const ServiceIdentity service{std::move(appId).value(), std::move(descriptor).value()};
    return addFilters(platform, handle.value(), filterPlan(base.value(), adapter, lan, service));
  });
  if (!body) {
    session.close();
    return body.error();
  }
  return session;
}

}  // namespace brenvik::firewall
