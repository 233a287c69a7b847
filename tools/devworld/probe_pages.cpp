/*
 * Registers GET routes that answer with fixed text or generated filler, and reports body sizes
 * through an optional callback. Whole pages are reported inside their handler; a sized download is
 * produced after its handler has returned, so it is reported piece by piece. A refused or
 * zero-byte download reports nothing.
 */
#include "tools/devworld/probe_pages.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace zelmor::devworld {

namespace {

// A count of decimal digits only, within the bound.
std::optional<std::size_t> byteCount(const std::string& text) {
  // Nine digits at most keep std::stoul from overflowing, and the digit test keeps out the signs
  // and spaces it would accept. A missing parameter arrives as empty text and is refused.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::size_t count = std::stoul(text);
  if (count > ProbePages::maxDownloadBytes) return std::nullopt;
  return count;
}

std::string homePage() {
  const std::string head = "<!doctype html><html><head><title>Zelmor demo world</title></head><body>\n";
  const std::string tail = "</body></html>\n";
  const std::string paragraph = "<p>The demo world's home page, large enough for a traffic check.</p>\n";
  std::string page = head;
  while (page.size() + paragraph.size() + tail.size() <= ProbePages::homePageBytes)
    page += paragraph;
  // Pads to exactly homePageBytes; the loop left room for the tail, so the subtraction cannot
  // wrap.
  page.append(ProbePages::homePageBytes - page.size() - tail.size(), ' ');
  return page + tail;
}

void logRequest(const httplib::Request& request, int status) {
  std::fprintf(stderr, "devworld: probe %s %s -> %d\n", request.method.c_str(), request.path.c_str(), status);
}

}  // namespace

void ProbePages::serveCaptive(httplib::Server& server, Carried carried) {
  server.Get("/hotspot-detect.html", [carried](const httplib::Request& request, httplib::Response& response) {
    response.set_content("<HTML><HEAD><TITLE>Success</TITLE></HEAD><BODY>Success</BODY></HTML>", "text/html");
    if (carried) carried(response.body.size());
    logRequest(request, 200);
  });
}

void ProbePages::serveDownloads(httplib::Server& server, Carried carried) {
  server.Get("/__down", [carried](const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::size_t> count = byteCount(request.get_param_value("bytes"));
    if (!count) {
      response.status = 400;
      response.set_content("bytes must be a count of at most 67108864\n", "text/plain");
      logRequest(request, 400);
      return;
    }
    if (*count == 0) {
      response.set_content("", "application/octet-stream");  // a provider of nothing is never asked
      logRequest(request, 200);
      return;
    }
    // Called until the count is reached, with length being what is left: 40000 bytes go out as
    // 16384, 16384 and 7232. The offset is ignored because the filler is one repeated byte.
    response.set_content_provider(*count, "application/octet-stream",
                                  [carried](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                    static const std::string block(16 * 1024, '0');
                                    const std::size_t size = std::min(length, block.size());
                                    if (!sink.write(block.data(), size)) return false;
                                    if (carried) carried(size);
                                    return true;
                                  });
    // Logged before the body is sent, so this 200 does not show a completed download.
    logRequest(request, 200);
  });
  static const std::string page = homePage();
  server.Get("/", [carried](const httplib::Request& request, httplib::Response& response) {
    response.set_content(page, "text/html");
    if (carried) carried(page.size());
    logRequest(request, 200);
  });
}

}  // namespace zelmor::devworld
