/*
 * Builds a small shell script as the installer, serves it on three download paths and describes it
 * in a remote configuration. The script is fixed at construction, so the size and SHA-256 in the
 * offer match the bytes the download routes send. The configuration is put together on each
 * request from the data folder and the stored addresses, so setAddresses must run before the first
 * such request, while serve may run earlier. The handlers keep `this`, so the object has to
 * outlive their use.
 */
#include "tools/devworld/update_offer.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tools/devworld/request_recorder.h"

namespace zelmor::devworld {

namespace {

using Json = nlohmann::ordered_json;

// A text as one shell word in single quotes.
std::string shellQuoted(const std::string& text) {
  // Single quotes allow no escape inside them, so each quote in the text closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string hex(const unsigned char* bytes, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace

UpdateOffer::UpdateOffer(std::filesystem::path dir, std::filesystem::path dataFolder, int build,
                         RequestRecorder& recorder)
    : _dir(std::filesystem::absolute(dir)),
      _dataFolder(std::move(dataFolder)),
      _build(build),
      _recorder(recorder) {
  // _dir is absolute by now, so the script writes to the same file whatever directory it is
  // started in.
  const std::string ran = (_dir / "installer-ran").string();
  _installer =
      "#!/bin/sh\n# The demo world's installer: it notes how it was started.\nprintf '%s\\n' \"$@\" > " +
      shellQuoted(ran) + "\n";
}

bool UpdateOffer::isDownload(const std::string& path) {
  return path.rfind("/downloads/", 0) == 0;
}

std::string UpdateOffer::sha256() const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(_installer.data(), _installer.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("no SHA-256");
  return hex(digest, size);
}

void UpdateOffer::setAddresses(std::string plainHost, int plainPort, int httpsPort) {
  _plainHost = std::move(plainHost);
  _plainPort = plainPort;
  _httpsPort = httpsPort;
}

std::string UpdateOffer::config() const {
  std::ifstream in(_dataFolder / "app_config.json", std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (_dataFolder / "app_config.json").string());
  std::ostringstream text;
  text << in.rdbuf();
  Json config = Json::parse(text.str());
  // serve builds the same name for its routes; the two must stay alike, or the offered addresses
  // find no route.
  const std::string name = "ZelmorSetup-" + std::to_string(_build) + ".exe";
  const std::string secure = "localhost:" + std::to_string(_httpsPort) + "/downloads/";
  Json offer = {
      {"latestBuild", _build},
      {"minBuild", 0},
      {"latestVersion", "demo " + std::to_string(_build)},
      {"url", "http://" + _plainHost + ":" + std::to_string(_plainPort) + "/downloads/plain/" + name},
      {"mirrors", Json::array({"HTTPS://" + secure + "upper/" + name, "https://" + secure + name})},
      {"sha256", sha256()},
      {"size", _installer.size()}};
  // A missing key reads as null here, so an absent "update" and one of another type both become an
  // empty object, while the other entries of an existing object are kept.
  if (!config["update"].is_object()) config["update"] = Json::object();
  config["update"]["windows"] = std::move(offer);
  return config.dump();
}

void UpdateOffer::serve(httplib::Server& server) {
  server.Get("/app/config", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(config(), "application/json");
  });
  const std::string name = "ZelmorSetup-" + std::to_string(_build) + ".exe";
  for (const std::string& path :
       {"/downloads/plain/" + name, "/downloads/upper/" + name, "/downloads/" + name}) {
    server.Get(path, [this](const httplib::Request& request, httplib::Response& response) {
      _recorder.handle(request, response,
                       [this, &response] { response.set_content(_installer, "application/octet-stream"); });
    });
  }
}

}  // namespace zelmor::devworld
