#pragma once

namespace brenvik {

// The service's version; the app compares it with its own to spot a stale service.
inline constexpr const char* kServiceVersion = "2.5.0";

}  // namespace brenvik
