/*
 * Builds the table of named inputs for the engine document and turns one case into its document.
 * Small helpers make server JSON, which goes through the `Server` parser, and pick one transport
 * of a server as a hop. Each case combines an exit hop with an optional entry hop and optional
 * routing rules. Building a case sets the global routing hook first, then calls the document
 * builder with the exit before the entry.
 */
#include "tests/core/vpn/engine_document_cases.h"

#include <nlohmann/json.hpp>

namespace zelmor::testing {

namespace {

using Json = nlohmann::ordered_json;

// A null endpoint leaves its key out entirely, so the server is parsed as not offering that
// protocol; callers pass `Json()` for this.
ServerPtr server(const char* host, Json vless, Json hysteria) {
  Json object = {{"hostname", host}, {"country", "DE"}, {"location", "Berlin"}};
  if (!vless.is_null()) object["vless"] = std::move(vless);
  if (!hysteria.is_null()) object["hysteria2"] = std::move(hysteria);
  return Server::fromJson(object);
}

// `extra` replaces whole values by key without merging nested objects. New keys land after the
// defaults, since this JSON type keeps insertion order: `flow` would follow `shortId`.
Json vless(Json extra = Json::object()) {
  Json endpoint = {{"port", 443},
                   {"uuid", "6f1c2a3b-0d4e-4f5a-8b6c-7d8e9f0a1b2c"},
                   {"sni", "www.example.com"},
                   {"publicKey", "Xy9C0d1E2f3G4h5I6j7K8l9M0n1O2p3Q4r5S6t7U8v9"},
                   {"shortId", "0a1b2c3d"}};
  for (const auto& [key, value] : extra.items())
    endpoint[key] = value;
  return endpoint;
}

Json hysteria(Json extra = Json::object()) {
  Json endpoint = {{"port", 8443}, {"password", "hysteria-password-of-the-table"}};
  for (const auto& [key, value] : extra.items())
    endpoint[key] = value;
  return endpoint;
}

TunnelHop hop(const ServerPtr& of, Transport transport) {
  // Dereferenced unchecked, so a case may only ask for a transport its server was given above.
  return *TunnelHop::of(of, transport);
}

}  // namespace

// The hook is global and stays set after the call, so both branches assign it: a case without
// routing must not inherit the rules of the one built before. The lambda holds its own copy of the
// rules and can outlive the case.
QString EngineDocumentCase::build() const {
  if (routing)
    XrayConfig::routingHook = [routing = *routing] { return routing; };
  else
    XrayConfig::routingHook = nullptr;
  return XrayConfig::build(exit, entry);
}

std::vector<EngineDocumentCase> engineDocumentCases() {
  const ServerPtr plain = server("localhost", vless(), Json());
  // Offers both protocols, so it can serve as exit or entry with either transport.
  const ServerPtr both =
      server("127.0.0.1", vless({{"flow", "xtls-rprx-vision"}, {"fingerprint", "firefox"}}),
             hysteria({{"sni", "hy.example.org"},
                       {"obfs", "obfs-password-of-the-table"},
                       {"pinSHA256", "5d41402abc4b2a76b9719d911017c592ae1e4f2c6b0b1a1f3e8d9c7b6a5f4e3d"}}));
  const ServerPtr bareHysteria = server("localhost", Json(), hysteria());
  const ServerPtr overrides =
      server("localhost",
             vless({{"stream",
                     {{"network", "xhttp"},
                      {"realitySettings", {{"spiderX", "/s"}, {"fingerprint", "safari"}}},
                      {"xhttpSettings", {{"path", "/x"}, {"mode", "auto"}}}}},
                    {"mux", {{"enabled", true}, {"concurrency", 8}}}}),
             Json());

  XrayRouting except;
  except.allowLan = true;
  except.domains = {QStringLiteral("domain:bank.example.ru"), QStringLiteral("full:shop.example.ru")};
  except.ipRanges = {QStringLiteral("203.0.113.0/24"), QStringLiteral("2001:db8:1::/48")};
  except.processes = {QStringLiteral("game.exe"), QStringLiteral("Steam.exe")};
  XrayRouting only;
  only.onlyListed = true;
  only.domains = {QStringLiteral("domain:video.example.com")};
  only.ipRanges = {QStringLiteral("198.51.100.7/32")};
  // Restricting to listed traffic while listing nothing is the edge case here: `onlyListed` is
  // true and every list is empty.
  XrayRouting onlyNothing;
  onlyNothing.onlyListed = true;

  // Each row reads name, routing, exit, entry. In "vless exit through a hysteria2 entry" the exit
  // is `plain` over VLESS and the entry is `both` over Hysteria 2; a last value of `nullopt` means
  // a single hop.
  return {
      {"vless single hop", std::nullopt, hop(plain, Transport::vless), std::nullopt},
      {"hysteria2 single hop with sni, pin and obfuscation", std::nullopt, hop(both, Transport::hysteria2),
       std::nullopt},
      {"hysteria2 single hop bare", std::nullopt, hop(bareHysteria, Transport::hysteria2), std::nullopt},
      {"vless exit through a hysteria2 entry", std::nullopt, hop(plain, Transport::vless),
       hop(both, Transport::hysteria2)},
      {"hysteria2 exit through a vless entry", std::nullopt, hop(both, Transport::hysteria2),
       hop(plain, Transport::vless)},
      {"vless with stream and mux overrides", std::nullopt, hop(overrides, Transport::vless), std::nullopt},
      {"double hop with stream overrides on both", std::nullopt, hop(overrides, Transport::vless),
       hop(both, Transport::vless)},
      {"routing except with programs, sites and ranges", except, hop(plain, Transport::vless), std::nullopt},
      {"routing only with sites and ranges", only, hop(both, Transport::hysteria2), std::nullopt},
      {"routing only with empty lists", onlyNothing, hop(bareHysteria, Transport::hysteria2), std::nullopt},
      {"routing except on a double hop", except, hop(both, Transport::hysteria2),
       hop(overrides, Transport::vless)},
  };
}

}  // namespace zelmor::testing
