#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/common/result.h"

namespace brenvik {

// The multi-protocol proxy engine inside the worker process: given its whole document, it builds its
// inbounds, outbounds, routing, DNS and logging; its tun inbound makes the adapter with its addresses,
// routes and DNS. Everything it set up goes when it is closed or its process ends.
class ProxyEngine {
public:
  virtual ~ProxyEngine() = default;
  // Takes each entry that the engine writes into a log file its document names (the file's path and
  // the entry in the engine's own format) and writes it; the engine writes no log file itself.
  using LogWriter = std::function<void(const std::string& path, std::string_view entry)>;
  // The error text of a rejected document or of a part that failed to start may span several lines.
  // `writeLog` is called from start() and from the engine's own threads until close() returns.
  virtual Status start(std::string_view document, LogWriter writeLog) = 0;
  virtual void close() = 0;
};

// The engine of this platform: the simulated machine's.
std::unique_ptr<ProxyEngine> makeProxyEngine();

}  // namespace brenvik
