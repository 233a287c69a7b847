/*
 * Checks which transport TunnelHop::of settles on for a server and a requested transport. Each row
 * builds a server offering some of the three transports, asks for one, and compares the outcome
 * with the expected transport or with none.
 */
#include "core/vpn/tunnel_hop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelmor::Server;
using zelmor::ServerPtr;
using zelmor::Transport;
using zelmor::TunnelHop;
using Json = nlohmann::ordered_json;

// Builds the server through Server::fromJson, adding a section only for the transports asked for,
// so a missing section is what makes a transport unavailable.
ServerPtr serverWith(bool vless, bool hysteria, bool awg) {
  Json object = {{"hostname", "hop.example.net"}, {"country", "DE"}, {"location", "Berlin"}};
  if (vless) object["vless"] = {{"port", 443}, {"uuid", "u"}, {"sni", "www.example.com"}, {"publicKey", "k"}};
  if (hysteria) object["hysteria2"] = {{"port", 8443}, {"password", "p"}};
  if (awg) object["awg"] = {{"port", 51820}, {"publicKey", "SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="}};
  return Server::fromJson(object);
}

// The fallback passes over awg even when it is there: a server with hysteria2 and awg, asked for
// vless, gives hysteria2, and one with awg alone gives no hop.
TEST(TunnelHop, VlessAndHysteriaFallBackToEachOtherAndAwgStandsAlone) {
  const struct {
    const char* name;
    bool vless, hysteria, awg;
    Transport asked;
    std::optional<Transport> given;
  } cases[] = {
      {"vless on a vless server", true, false, false, Transport::vless, Transport::vless},
      {"vless falls back to hysteria2", false, true, true, Transport::vless, Transport::hysteria2},
      {"hysteria2 first when both are offered", true, true, false, Transport::hysteria2,
       Transport::hysteria2},
      {"hysteria2 falls back to vless", true, false, true, Transport::hysteria2, Transport::vless},
      {"vless never falls back to awg", false, false, true, Transport::vless, std::nullopt},
      {"awg never falls back", true, true, false, Transport::awg, std::nullopt},
      {"awg on an awg server", true, true, true, Transport::awg, Transport::awg},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ServerPtr server = serverWith(row.vless, row.hysteria, row.awg);
    ASSERT_TRUE(server);
    const std::optional<TunnelHop> hop = TunnelHop::of(server, row.asked);
    // Must be fatal, since the lines below dereference row.given whenever a hop came back.
    ASSERT_EQ(hop.has_value(), row.given.has_value());
    if (!hop) continue;
    EXPECT_EQ(hop->transport, *row.given);
    EXPECT_EQ(hop->host, QStringLiteral("hop.example.net"));
    EXPECT_EQ(hop->server, server);
  }
  EXPECT_FALSE(TunnelHop::of(nullptr, Transport::vless));
}

}  // namespace
