/*
 * Stands in for an analytics server that takes batches of events. The constructor loads the
 * project key from the given folder, or makes one, and the key then stays the same for the
 * object's life. The route added by serve() hands its normal answer to the recorder as a callback,
 * which checks the body, then the key, then the event list. The route holds a pointer to this
 * object, so the object must outlive the server's use of it.
 */
#include "tools/devworld/analytics_sink.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelmor::devworld {

namespace {

using Json = nlohmann::ordered_json;

bool isKey(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void reply(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

}  // namespace

std::string AnalyticsSink::keyIn(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "analytics-key";
  std::ifstream in(path);
  std::string key;
  // getline drops the "\n" that was written after the key. A line of any other form, such as one
  // ending in "\r" (33 characters), counts as no key and is replaced below.
  if (in && std::getline(in, key) && isKey(key)) return key;
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static const char digits[] = "0123456789abcdef";
  key.clear();
  for (const unsigned char byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 0x0f];
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << key << "\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.close();
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return key;
}

AnalyticsSink::AnalyticsSink(const std::filesystem::path& folder, RequestRecorder& recorder)
    : _apiKey(keyIn(folder)), _recorder(recorder) {}

void AnalyticsSink::serve(httplib::Server& server) {
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "devworld: analytics %s %s %d\n", request.method.c_str(), request.path.c_str(),
                 response.status);
  });
  server.Post("/2/httpapi", [this](const httplib::Request& request, httplib::Response& response) {
    // The callback refers to this call's request and response, so it must run before the handler
    // returns.
    _recorder.handle(request, response, [this, &request, &response] {
      const Json body = Json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return reply(response, 400, {{"error", "invalid JSON"}});
      // The order matters: get_ref throws on a value that is not a string, and CRYPTO_memcmp reads
      // the same number of bytes from both sides, so type and length are tested first.
      const auto key = body.find("api_key");
      const bool keyMatches =
          key != body.end() && key->is_string() &&
          key->get_ref<const std::string&>().size() == _apiKey.size() &&
          CRYPTO_memcmp(key->get_ref<const std::string&>().data(), _apiKey.data(), _apiKey.size()) == 0;
      if (!keyMatches) return reply(response, 400, {{"code", 400}, {"error", "invalid api_key"}});
      const auto events = body.find("events");
      if (events == body.end() || !events->is_array())
        return reply(response, 400, {{"code", 400}, {"error", "events"}});
      // Events are counted but not looked into: an empty array is accepted with a count of 0.
      reply(response, 200, {{"code", 200}, {"events_ingested", events->size()}});
    });
  });
}

}  // namespace zelmor::devworld
