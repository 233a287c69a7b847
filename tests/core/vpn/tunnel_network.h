#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/platform/http_client.h"
#include "core/vpn/internet_state.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/desktop/fake_tunnel_service.h"

namespace zelmor::testing {

// The network at the far end of the network check, on virtual time: while the fake service holds
// a connected tunnel every request goes into it (answered when its server answers, silent
// otherwise, and the bytes counted on the tunnel); without a tunnel, kill-switch filters refuse
// everything, and otherwise the captive page answers as the machine's own connection is set.
class TunnelNetwork {
public:
  TunnelNetwork();

  // The service whose tunnel carries the traffic; none: the machine has no tunnel.
  void route(FakeTunnelService* service) { _service = service; }

  // The captive page outside the tunnel, from now on.
  void outside(InternetState state);
  // A client for one check (the network check's factory).
  std::unique_ptr<HttpClient> client();

  // "<page> via <route>" for every request, in order: page "captive", "download"; route
  // "tunnel", "dead tunnel", "filters", "outside".
  const std::vector<QString>& requests() const { return _requests; }
  std::vector<QString> captiveRequests() const;

  static constexpr qint64 downloadSize = 65536;

  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk);

private:
  FakeTunnelService* _service = nullptr;
  FakeHttpClient _tunnel;
  FakeHttpClient _dead;
  FakeHttpClient _blocked;
  FakeHttpClient _outside;
  std::vector<QString> _requests;
};

}  // namespace zelmor::testing
