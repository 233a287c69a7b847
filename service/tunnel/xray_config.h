#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/common/result.h"

// The proxy engine's document as the service runs it: the app's "dns", "outbounds", "routing" and
// "policy" sections (checked, with the servers' names resolved), the service's own log section and
// its one tun inbound.
namespace brenvik {

// Host name in, address (or the name itself) out.
using ResolveFunction = std::function<std::string(const std::string&)>;

// The service's document from the request's raw "config" (an object, or a JSON text holding one),
// as one line of JSON with sorted keys.
Result<std::string> buildXrayConfig(std::string_view config, const ResolveFunction& resolve);

// Only the protocols the app uses, and no freedom redirect.
Status checkOutbounds(const nlohmann::json& outbounds);

// The document reaches an engine that runs with the service's rights: the copied sections may hold
// only the members the app writes, and no outbound's stream settings may name a local file.
Status checkSections(const nlohmann::json& document);

// Replaces the servers' host names (settings.address, settings.vnext[].address) in place.
void resolveOutbounds(nlohmann::json& outbounds, const ResolveFunction& resolve);

// The multi-line text of the log block "xray config"; it never shows ids, keys or passwords.
std::string summarizeConfig(std::string_view document);

// The secret texts of a document (user ids, keys, passwords), longest first, for scrubbing texts that
// the engine or the worker hand back.
std::vector<std::string> documentSecrets(std::string_view document);
// `text` with every secret replaced by "[redacted]".
std::string scrubSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace brenvik
