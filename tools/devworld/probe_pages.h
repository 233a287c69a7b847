#pragma once

#include <cstddef>

namespace httplib {
class Server;
}

namespace zelmor::devworld {

// The public pages that the app's network check fetches, as the demo world plays them, without the
// access token: the captive-portal detection page, and the two downloads (the speed-test path
// giving the bytes asked for, and a home page larger than the check needs).
class ProbePages {
public:
  // "/hotspot-detect.html": status 200 with "Success".
  static void serveCaptive(httplib::Server& server);
  // "/__down?bytes=N": N bytes (at most `maxDownloadBytes`; another count is a 400); "/": a page
  // of `homePageBytes`.
  static void serveDownloads(httplib::Server& server);

  static constexpr std::size_t maxDownloadBytes = std::size_t{64} << 20;
  static constexpr std::size_t homePageBytes = 48 * 1024;
};

}  // namespace zelmor::devworld
