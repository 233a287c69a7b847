/*
 * Carries the filters in force from the process that holds them to others through a JSON file.
 * writeFilterMirror turns each filter into an object and adds the writer's process identity;
 * readFilterMirror checks that identity, rebuilds the filters through filterFrom and valueFrom,
 * and classifyByMirror hands them to decideVerdict. Writing and reading share the name tables and
 * type labels below, so a change on one side needs its counterpart on the other. Reading is all or
 * nothing: one entry that cannot be rebuilt yields an empty list.
 */
#include "service/platform/sim/filter_mirror.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <type_traits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "service/common/ip_address.h"
#include "service/platform/sim/process_identity.h"

namespace brenvik::sim {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Used in both directions, by nameOf when writing and by valueNamed when reading. A layer without
// a row here would be written as "?", which valueNamed does not find, and the reader would then
// drop the whole mirror.
constexpr std::array<std::pair<FilterLayer, const char*>, 4> kLayerNames{{
    {FilterLayer::connectV4, "ALE_AUTH_CONNECT_V4"},
    {FilterLayer::recvAcceptV4, "ALE_AUTH_RECV_ACCEPT_V4"},
    {FilterLayer::connectV6, "ALE_AUTH_CONNECT_V6"},
    {FilterLayer::recvAcceptV6, "ALE_AUTH_RECV_ACCEPT_V6"},
}};

// The same rule as for the layers: a new condition field needs its row here, and the array's size
// raised, before it can survive the round trip.
constexpr std::array<std::pair<ConditionField, const char*>, 9> kFieldNames{{
    {ConditionField::appId, "ALE_APP_ID"},
    {ConditionField::userId, "ALE_USER_ID"},
    {ConditionField::flags, "FLAGS"},
    {ConditionField::localInterface, "IP_LOCAL_INTERFACE"},
    {ConditionField::protocol, "IP_PROTOCOL"},
    {ConditionField::localPort, "IP_LOCAL_PORT"},
    {ConditionField::remotePort, "IP_REMOTE_PORT"},
    {ConditionField::remoteAddress, "IP_REMOTE_ADDRESS"},
    {ConditionField::localAddress, "IP_LOCAL_ADDRESS"},
}};

// A linear search, which is enough for tables this small; a value without a row gives "?" instead
// of a null pointer.
template <typename Enum, std::size_t N>
const char* nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value) {
  for (const auto& [entry, name] : names)
    if (entry == value) return name;
  return "?";
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueNamed(const std::array<std::pair<Enum, const char*>, N>& names,
                               const std::string& name) {
  for (const auto& [entry, text] : names)
    if (name == text) return entry;
  return std::nullopt;
}

// Reads back the address text that valueJson makes with IpAddress::v6(...).toString().
ByteArray16 v6Bytes(const std::string& text) {
  ByteArray16 bytes{};
  if (auto address = IpAddress::parse(text); address && address->is6()) {
    const std::string_view b = address->bytes();
    std::copy(b.begin(), b.end(), bytes.begin());
  }
  return bytes;
}

// The type label records which alternative the variant held. It has to be stored because the
// number alone does not tell: 53 could be a UINT8, a UINT16 or a UINT32, and the matching compares
// only values of the right type.
ordered_json valueJson(const ConditionValue& value) {
  return std::visit(
      [](const auto& v) -> ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint8_t>)
          return {{"type", "UINT8"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint16_t>)
          return {{"type", "UINT16"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          return {{"type", "UINT32"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint64_t>)
          return {{"type", "UINT64"}, {"value", v}};
        else if constexpr (std::is_same_v<T, ByteArray16>)
          return {{"type", "BYTE_ARRAY16"}, {"value", IpAddress::v6(v).toString()}};
        else if constexpr (std::is_same_v<T, ByteBlob>)
          return {{"type", "BYTE_BLOB"}, {"value", std::string(v.begin(), v.end())}};
        else if constexpr (std::is_same_v<T, SecurityDescriptor>) {
          ordered_json entries = ordered_json::array();
          for (const AccessEntry& entry : v.dacl)
            entries.push_back({{"sid", entry.trustee.toString()},
                               {"mode", entry.mode == AccessMode::grant ? "GRANT" : "DENY"},
                               {"access", entry.access}});
          return {{"type", "SECURITY_DESCRIPTOR"}, {"daclPresent", v.daclPresent}, {"dacl", entries}};
        } else if constexpr (std::is_same_v<T, V4AddrMask>) {
          // The address and mask stay plain numbers, in the same byte order that the matching
          // uses.
          return {{"type", "V4_ADDR_MASK"}, {"address", v.address}, {"mask", v.mask}};
        } else {
          // The last branch takes whatever alternative is left, so a type added to ConditionValue
          // needs its own branch before this one.
          return {{"type", "V6_ADDR_MASK"},
                  {"address", IpAddress::v6(v.address).toString()},
                  {"prefixLength", v.prefixLength}};
        }
      },
      value);
}

// The inverse of valueJson; nothing for a value this code did not write.
std::optional<ConditionValue> valueFrom(const json& entry) {
  // A missing or mistyped member makes at() or get() throw a json::exception, which
  // readFilterMirror catches; an unknown label gives nothing instead. Both end with the mirror
  // being read as empty.
  const std::string type = entry.value("type", "");
  if (type == "UINT8") return ConditionValue{entry.at("value").get<std::uint8_t>()};
  if (type == "UINT16") return ConditionValue{entry.at("value").get<std::uint16_t>()};
  if (type == "UINT32") return ConditionValue{entry.at("value").get<std::uint32_t>()};
  if (type == "UINT64") return ConditionValue{entry.at("value").get<std::uint64_t>()};
  if (type == "BYTE_ARRAY16") return ConditionValue{v6Bytes(entry.at("value").get<std::string>())};
  if (type == "BYTE_BLOB") {
    const std::string text = entry.at("value").get<std::string>();
    return ConditionValue{ByteBlob(text.begin(), text.end())};
  }
  if (type == "SECURITY_DESCRIPTOR") {
    SecurityDescriptor descriptor;
    // Read as present when the member is missing, because tokenMatches lets a descriptor without a
    // DACL match every process.
    descriptor.daclPresent = entry.value("daclPresent", true);
    for (const json& item : entry.at("dacl")) {
      auto sid = Sid::parse(item.at("sid").get<std::string>());
      // An entry is not skipped on its own: a descriptor with one deny entry less could match
      // processes it was meant to exclude.
      if (!sid) return std::nullopt;
      AccessEntry access;
      access.trustee = *sid;
      access.mode = item.value("mode", "GRANT") == "DENY" ? AccessMode::deny : AccessMode::grant;
      access.access = item.at("access").get<std::uint32_t>();
      descriptor.dacl.push_back(std::move(access));
    }
    return ConditionValue{std::move(descriptor)};
  }
  if (type == "V4_ADDR_MASK")
    return ConditionValue{
        V4AddrMask{entry.at("address").get<std::uint32_t>(), entry.at("mask").get<std::uint32_t>()}};
  if (type == "V6_ADDR_MASK")
    return ConditionValue{V6AddrMask{v6Bytes(entry.at("address").get<std::string>()),
                                     entry.at("prefixLength").get<std::uint8_t>()}};
  return std::nullopt;
}

// Reads two hex digits per byte in the order they stand and passes over the dashes between them,
// so "0a1b-" gives the bytes 0x0a and 0x1b. Having too many digits, or one left over at the end,
// gives nothing.
std::optional<Guid> guidFrom(const std::string& text) {
  Guid guid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    if (byte == guid.bytes.size() || i + 1 >= text.size()) return std::nullopt;
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return std::nullopt;
    guid.bytes[byte++] = static_cast<std::uint8_t>(value);
    // Together with the loop's own step this moves past both digits of the pair.
    ++i;
  }
  // Too short a text ends here, so a partly filled Guid is never returned.
  if (byte != guid.bytes.size()) return std::nullopt;
  return guid;
}

// The inverse of the object built in writeFilterMirror. The session and id are not read back,
// since the verdict does not need them; the filters' order in the list carries what matters.
std::optional<Filter> filterFrom(const json& item) {
  Filter filter;
  filter.display.name = item.value("name", "");
  filter.display.description = item.value("description", "");
  const auto layer = valueNamed(kLayerNames, item.value("layer", ""));
  const auto provider = guidFrom(item.value("provider", ""));
  const auto subLayer = guidFrom(item.value("subLayer", ""));
  // These three have no usable default: without the layer or the sublayer the arbitration would
  // put the filter in the wrong place.
  if (!layer || !provider || !subLayer) return std::nullopt;
  filter.layer = *layer;
  filter.providerKey = *provider;
  filter.subLayerKey = *subLayer;
  filter.weight = item.value("weight", std::uint8_t{0});
  // Only the exact word PERMIT permits; any other text is read as a block.
  filter.action = item.value("action", "") == "PERMIT" ? FilterAction::permit : FilterAction::block;
  filter.flags = item.value("flags", 0U);
  for (const json& entry : item.value("conditions", json::array())) {
    const auto field = valueNamed(kFieldNames, entry.value("field", ""));
    auto value = valueFrom(entry);
    // Dropping just this condition would widen the filter, as every field has to match, so the
    // whole filter is given up.
    if (!field || !value) return std::nullopt;
    const MatchType match =
        entry.value("match", "") == "FLAGS_ALL_SET" ? MatchType::flagsAllSet : MatchType::equal;
    filter.conditions.push_back({*field, match, std::move(*value)});
  }
  return filter;
}

}  // namespace

void writeFilterMirror(const std::string& dir, const std::vector<ActiveFilter>& filters,
                       std::size_t sessions) {
  ordered_json list = ordered_json::array();
  for (const ActiveFilter& active : filters) {
    const Filter& f = active.filter;
    ordered_json conditions = ordered_json::array();
    for (const FilterCondition& c : f.conditions) {
      ordered_json entry = {{"field", nameOf(kFieldNames, c.field)},
                            {"match", c.match == MatchType::equal ? "EQUAL" : "FLAGS_ALL_SET"}};
      // Merges the value's members into the same flat object, beside "field" and "match".
      // valueFrom is given that object too, so a label in valueJson must not reuse one of those
      // two names.
      entry.update(valueJson(c.value));
      conditions.push_back(std::move(entry));
    }
    list.push_back({{"session", active.session},
                    {"id", active.id},
                    {"name", f.display.name},
                    {"description", f.display.description},
                    {"provider", f.providerKey.toString()},
                    {"layer", nameOf(kLayerNames, f.layer)},
                    {"subLayer", f.subLayerKey.toString()},
                    {"weight", f.weight},
                    {"action", f.action == FilterAction::permit ? "PERMIT" : "BLOCK"},
                    {"flags", f.flags},
                    {"conditions", std::move(conditions)}});
  }
  // The start time goes with the id so that isAlive can tell this process from a later one that
  // was given the same id.
  const ProcessIdentity owner = currentProcess();
  const ordered_json document = {{"pid", owner.pid},
                                 {"startTime", owner.startTime},
                                 {"sessions", sessions},
                                 {"filters", std::move(list)}};
  // Written beside and renamed into place, so a reader never sees half a file.
  mkdir(dir.c_str(), 0700);  // the machine's folder may not be made yet
  const std::string path = dir + "/filters.json";
  // In the same folder as the target, so the rename stays within one file system and replaces the
  // old file in one step. The process id keeps two writing processes from sharing a temporary
  // file.
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  {
    // The stream lives only in this block: its end flushes and closes the file before the rename
    // below.
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump(2) << '\n';
    // A failure seen here returns before the rename, so the previous mirror stays in place.
    if (!out) return;
  }
  std::rename(temporary.c_str(), path.c_str());
}

std::vector<Filter> readFilterMirror(const std::string& dir) {
  std::ifstream in(dir + "/filters.json");
  if (!in) return {};
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // ends at the next check.
  const json document = json::parse(in, nullptr, false);
  if (!document.is_object()) return {};
  const ProcessIdentity owner{document.value("pid", 0), document.value("startTime", std::uint64_t{0})};
  // A mirror outlives its writer on disk, for example after a crash; its filters no longer apply
  // then.
  if (!isAlive(owner)) return {};
  // A file this code did not write reads as no filters at all, never as some of them.
  std::vector<Filter> filters;
  try {
    for (const json& item : document.value("filters", json::array())) {
      auto filter = filterFrom(item);
      // A list with one filter missing could turn a block into a permit or the reverse, so a
      // single failure empties it.
      if (!filter) return {};
      filters.push_back(std::move(*filter));
    }
  } catch (const json::exception&) {
    return {};
  }
  return filters;
}

Verdict classifyByMirror(const std::string& dir, const Packet& packet) {
  const std::vector<Filter> filters = readFilterMirror(dir);
  // decideVerdict takes pointers, so `filters` must stay alive and unchanged while they are in
  // use. They are collected in file order, which decides between equal weights. With no mirror the
  // list is empty and the verdict is permit.
  std::vector<const Filter*> inForce;
  inForce.reserve(filters.size());
  for (const Filter& filter : filters)
    inForce.push_back(&filter);
  return decideVerdict(inForce, packet);
}

}  // namespace brenvik::sim
