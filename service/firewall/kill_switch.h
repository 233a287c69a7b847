#pragma once

#include <memory>

#include "service/common/result.h"
#include "service/platform/net_stack.h"

namespace brenvik {

// The filters of one successful enable; they stay in force until close().
class KillSwitchSession {
public:
  virtual ~KillSwitchSession() = default;
  // Removes every filter of the session; a second call does nothing.
  virtual void close() = 0;
};

// Blocks all traffic that does not go through the tunnel adapter (the local network too, unless
// `lan`). On failure nothing stays behind.
class KillSwitch {
public:
  virtual ~KillSwitch() = default;
  virtual Result<std::unique_ptr<KillSwitchSession>> enable(Luid adapter, bool lan) = 0;
};

// True from a successful install of the filters until their release; read without any lock (name
// resolution asks its own resolver first while it holds).
bool killSwitchActive();
void setKillSwitchActive(bool active);

}  // namespace brenvik
