#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelmor::devworld {

// The app's configuration file for one running demo world: its API bases, access token and
// authority, and the hosts of the network check's pages. The file holds the token, so only its
// owner may read it.
class AppConfigFile {
public:
  struct World {
    std::vector<std::string> bases;
    std::string token;
    std::filesystem::path ca;
    std::string captiveHost;    // "host:port" of the captive page (plain HTTP)
    std::string downloadsHost;  // "host:port" of both downloads (HTTPS, the same authority)
  };

  // The file's text, in the app's "key = value" form.
  static std::string text(const World& world);
  // Writes the file anew (mode 0600); throws std::runtime_error when it cannot.
  static void write(const std::filesystem::path& path, const World& world);
};

}  // namespace zelmor::devworld
