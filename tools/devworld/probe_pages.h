#pragma once

#include <cstddef>
#include <functional>

namespace httplib {
class Server;
}

namespace zelmor::devworld {

// The public pages that the app's network check fetches, as the demo world plays them, without the
// access token: the captive-portal detection page, and the two downloads (the speed-test path
// giving the bytes asked for, and a home page larger than the check needs).
class ProbePages {
public:
  // Told the octets of each answer's body as the page hands them to its connection, on the thread
  // that serves the request.
  using Carried = std::function<void(std::size_t octets)>;

  // "/hotspot-detect.html": status 200 with "Success".
  static void serveCaptive(httplib::Server& server, Carried carried = {});
  // "/__down?bytes=N": N bytes (at most `maxDownloadBytes`; another count is a 400); "/": a page
  // of `homePageBytes`.
  static void serveDownloads(httplib::Server& server, Carried carried = {});

  static constexpr std::size_t maxDownloadBytes = std::size_t{64} << 20;
  static constexpr std::size_t homePageBytes = 48 * 1024;
};

}  // namespace zelmor::devworld
