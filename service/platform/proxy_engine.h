#pragma once

#include <memory>
#include <string_view>

#include "service/result.h"

namespace brenvik {

// The multi-protocol proxy engine inside the worker process: given its whole document, it builds its
// inbounds, outbounds, routing, DNS and logging; its tun inbound makes the adapter with its addresses,
// routes and DNS. Everything it set up goes when it is closed or its process ends.
class ProxyEngine {
public:
  virtual ~ProxyEngine() = default;
  // The error text of a rejected document or of a part that failed to start may span several lines.
  virtual Status start(std::string_view document) = 0;
  virtual void close() = 0;
};

// The engine of this platform: the simulated machine's.
std::unique_ptr<ProxyEngine> makeProxyEngine();

}  // namespace brenvik
