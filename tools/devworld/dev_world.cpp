/*
 * Plays the configuration API with answers from data files, random credentials and fixed demo
 * values. serve() puts a check of the access token and the device signature in front of the
 * routes, so a route runs only for a request that passed it, update downloads excepted. What a
 * route throws, for instance when a data file cannot be read, becomes a 500 answer. httplib runs
 * handlers on several threads: _mutex guards the device count and the set of seen public keys,
 * while the registry has its own lock. The handlers keep a pointer to this object, so it must
 * outlive the servers.
 */
#include "tools/devworld/dev_world.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tools/devworld/update_offer.h"

namespace zelmor::devworld {

namespace {

using Json = nlohmann::ordered_json;

void reply(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

bool authorized(const httplib::Request& request, const std::string& token) {
  const std::string given = request.get_header_value("Authorization");
  // The lengths are compared first because CRYPTO_memcmp reads token.size() bytes from both sides;
  // its time does not depend on where the texts differ.
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The request's JSON object, or null after answering 400.
std::optional<Json> bodyObject(const httplib::Request& request, httplib::Response& response) {
  // With exceptions turned off, a text that does not parse gives a "discarded" value, so bad input
  // ends in the 400 below and not in the exception handler's 500.
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    reply(response, 400, {{"error", "the body is not a JSON object"}});
    return std::nullopt;
  }
  return body;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  // Base64 takes four characters for each started group of three bytes: 32 bytes make 4 * (34 / 3)
  // = 44. EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string text(4 * ((size + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

// Standard Base64 of exactly 32 bytes, as an X25519 public key is sent.
bool isKey(const std::string& text) {
  // 32 bytes leave two in the last group, so the text has 44 characters with exactly one "=" at
  // the end. EVP_DecodeBlock counts the padding as a zero byte, hence the 33 in the buffer and in
  // the result.
  if (text.size() != 44 || text[43] != '=' || text[42] == '=') return false;
  unsigned char bytes[33];
  return EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(text.data()), 44) == 33;
}

std::string uuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  // Marks the random bytes as a version 4 UUID: the high half of byte 6 becomes 4 (0xff turns into
  // 0x4f), and the top two bits of byte 8 become 10 (0xff turns into 0xbf).
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

// A flag's file name as the request gives it (decoded): one plain name inside the flag folder.
bool isFlagName(const std::string& name) {
  // A name starting with "/" would replace the flag folder when the two paths are joined, and ".."
  // would climb out of it. The test for ".." is broad: "a..png" is refused too.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string imageType(const std::string& name) {
  const auto endsWith = [&name](const std::string& suffix) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // The comparison is case-sensitive, so "DE.PNG" is sent as application/octet-stream.
  if (endsWith(".png")) return "image/png";
  if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
  if (endsWith(".webp")) return "image/webp";
  return "application/octet-stream";
}

bool isText(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

DevWorld::DevWorld(std::string accessToken, std::filesystem::path dataFolder,
                   std::filesystem::path flagFolder)
    : _accessToken(std::move(accessToken)),
      _dataFolder(std::move(dataFolder)),
      _flagFolder(std::move(flagFolder)) {}

std::string DevWorld::randomText(std::size_t length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  while (text.size() < length) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no random bytes");
    // The bytes 248 to 255 are drawn again; otherwise the first eight letters would come up five
    // times in 256 and the others four times.
    if (byte < 248) text += alphabet[byte % 62];  // 248 = 4 * 62: no bias
  }
  return text;
}

void DevWorld::recorded(const httplib::Request& request, httplib::Response& response,
                        const std::function<void()>& normal) {
  // Without a recorder the normal answer is given directly, so the routes work the same before
  // record() is called.
  if (_recorder)
    _recorder->handle(request, response, normal);
  else
    normal();
}

std::string DevWorld::file(const char* name) const {
  // The file is opened anew for each request, so an edited data file shows in the next answer
  // without a restart.
  std::ifstream in(_dataFolder / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (_dataFolder / name).string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void DevWorld::serve(httplib::Server& server) {
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "devworld: %s %s %d\n", request.method.c_str(), request.path.c_str(),
                 response.status);
  });
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // Downloads are let through before the token is looked at. "Unhandled" lets the request go on
    // to its route, while "Handled" ends it with the answer already set.
    if (UpdateOffer::isDownload(request.path)) return httplib::Server::HandlerResponse::Unhandled;
    if (!authorized(request, _accessToken)) {
      reply(response, 401, {{"error", "unauthorized"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    // A signed call must carry a valid signature of a registered device, or none at all.
    if (const std::optional<std::string> refused = _registry.refusal(request)) {
      reply(response, 401, {{"error", *refused}});
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string text = "internal error";
        try {
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& exception) {
          text = exception.what();
        } catch (...) {
        }
        reply(response, 500, {{"error", text}});
      });

  server.Get("/config/list", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(file("servers.json"), "application/json");
  });
  server.Get("/app/config", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(file("app_config.json"), "application/json");
  });
  server.Get(R"(/flags/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    std::ifstream in;
    if (isFlagName(name)) {
      const std::filesystem::path path = _flagFolder / name;
      std::error_code error;
      // The error_code overload reports a failed lookup as false and does not throw. The stream
      // then stays closed, and a refused name and a missing file get the same 404.
      if (std::filesystem::is_regular_file(path, error)) in.open(path, std::ios::binary);
    }
    if (!in.is_open() || !in) return reply(response, 404, {{"error", "no such flag"}});
    std::ostringstream content;
    content << in.rdbuf();
    response.set_content(content.str(), imageType(name));
  });
  server.Get("/connection", [](const httplib::Request& request, httplib::Response& response) {
    reply(response, 200,
          {{"ip", request.remote_addr},
           {"city", "Berlin"},
           {"country", "Germany"},
           {"countryCode", "DE"},
           {"isp", "Zelmor demo world"},
           {"latitude", 52.52},
           {"longitude", 13.405}});
  });
  server.Post("/device", [this](const httplib::Request& request, httplib::Response& response) {
    const std::optional<Json> body = bodyObject(request, response);
    if (!body) return;
    if (!isText(*body, "installId")) return reply(response, 400, {{"error", "installId"}});
    {
      // This count is shared with "/device/awg", so a registration here also moves the next tunnel
      // address on by one.
      std::lock_guard lock(_mutex);
      ++_devices;
    }
    const std::string secret = randomText(48);
    // An install id seen before gets its first device id back and the fresh uuid is dropped, but
    // the secret and the credentials are new each time.
    reply(response, 200,
          {{"deviceId", _registry.add(body->at("installId").get<std::string>(), uuid(), secret)},
           {"secret", secret},
           {"credentials", {{"vless", {{"uuid", uuid()}}}, {"hysteria2", {{"password", randomText(24)}}}}}});
  });
  server.Post("/device/awg", [this](const httplib::Request& request, httplib::Response& response) {
    const std::optional<Json> body = bodyObject(request, response);
    if (!body) return;
    if (!isText(*body, "publicKey")) return reply(response, 400, {{"error", "publicKey"}});
    const std::string publicKey = body->at("publicKey").get<std::string>();
    if (!isKey(publicKey)) return reply(response, 400, {{"error", "publicKey"}});
    // A request that names a device has already had its signature checked before routing, so only
    // one without the header is turned away here.
    if (request.get_header_value("X-Device-Id").empty())
      return reply(response, 404, {{"error", "unknown device"}});
    {
      // A public key is issued credentials once; a key seen before is refused.
      std::lock_guard lock(_mutex);
      // insert tests and adds in one step under the lock, so of two simultaneous calls with the
      // same key only one goes on.
      if (!_awgKeys.insert(publicKey).second)
        return reply(response, 409, {{"error", "publicKey seen before"}});
    }
    unsigned char preshared[32];
    if (RAND_bytes(preshared, sizeof preshared) != 1) throw std::runtime_error("no random bytes");
    int device = 0;
    {
      std::lock_guard lock(_mutex);
      device = ++_devices;
    }
    reply(response, 200,
          {{"address",
            "10.66." + std::to_string(device / 250) + "." + std::to_string(2 + device % 250) + "/32"},
           {"presharedKey", base64(preshared, sizeof preshared)}});
  });
  server.Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
    recorded(request, response, [&request, &response] {
      // bodyObject has already answered 400 when it returns nothing, so there is no other branch.
      if (bodyObject(request, response)) reply(response, 200, {{"ok", true}});
    });
  });
  server.Post("/support", [this](const httplib::Request& request, httplib::Response& response) {
    recorded(request, response, [&request, &response] {
      if (bodyObject(request, response)) reply(response, 201, {{"ok", true}});
    });
  });
}

}  // namespace zelmor::devworld
