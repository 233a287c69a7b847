#pragma once

#include <functional>
#include <source_location>

#include "service/common/result.h"
#include "service/platform/filter_platform.h"

namespace brenvik::firewall {

// Turns a platform failure code into the component's error, naming the point where the component
// first met it: "Firewall error at firewall/rules:42: <the code's text>". Every code is wrapped
// there and nowhere else, so an error names the innermost place once.
Error wrapErr(PlatformCode code, std::source_location where = std::source_location::current());
// The same for a failure of the C library, given its errno value.
Error wrapSystemErr(int errnoValue, std::source_location where = std::source_location::current());

// Begins a transaction, runs `body` and commits; aborts when the body or the commit fails.
Status runTransaction(FilterPlatform& platform, EngineHandle handle, const std::function<Status()>& body);

// A descriptor whose DACL grants the match right to the service's own SID, taken from the process
// token; fails with the "no such group" code when the process does not run as the service.
Result<SecurityDescriptor> getCurrentProcessSecurityDescriptor(FilterPlatform& platform);

// The platform's application id of the running executable.
Result<ByteBlob> getCurrentProcessAppID(FilterPlatform& platform);

}  // namespace brenvik::firewall
