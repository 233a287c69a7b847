#pragma once

#include <cstdint>

#include "service/common/result.h"
#include "service/firewall/rules.h"
#include "service/platform/filter_platform.h"
#include "service/platform/net_stack.h"

namespace brenvik::firewall {

// An open dynamic filtering session: its provider, sublayer and filters stay in force until
// close(), which makes the platform remove all of them.
class Session {
public:
  Session() = default;
  Session(FilterPlatform& platform, EngineHandle handle) : _platform(&platform), _handle(handle) {}
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // A session that is dropped unclosed is closed, so no filter outlives its owner.
  ~Session() { close(); }

  // Closes the engine handle; a second call does nothing.
  void close();
  EngineHandle handle() const { return _handle; }

private:
  FilterPlatform* _platform = nullptr;
  EngineHandle _handle = 0;
};

// Blocks all traffic outside the tunnel adapter `adapter`, except the service's own, loopback,
// DHCP, neighbour discovery and, with `lan`, the local network; all in one transaction. On failure
// nothing stays behind.
Result<Session> enable(FilterPlatform& platform, Luid adapter, bool lan);

// Opens the dynamic session; the handle on success.
Result<EngineHandle> createWfpSession(FilterPlatform& platform);
// Adds a provider and a sublayer under new keys.
Result<BaseObjects> registerBaseObjects(FilterPlatform& platform, EngineHandle handle);

}  // namespace brenvik::firewall
