#pragma once

#include <nlohmann/json.hpp>

#include "service/common/result.h"

namespace brenvik::sim {

// What a proxy engine refuses when it loads a document, in its own words ("failed to build
// outbound config\n> ..."): two outbounds with one tag; a rule's "outboundTag" or a stream's
// "dialerProxy" that names no outbound; an "ip" entry that is no address or CIDR; a "domain"
// entry that is empty or lacks one of the prefixes "domain:", "full:", "regexp:", "keyword:" and
// "geosite:" (stricter than an engine, which also takes bare names: the app writes only
// "domain:" and "full:"); a VLESS outbound without address, port 1-65535 or user id; a Hysteria
// outbound without address, port or auth.
Status checkEngineLoad(const nlohmann::json& document);

}  // namespace brenvik::sim
