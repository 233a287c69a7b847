#pragma once

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace zelmor::devworld {

class RequestRecorder;

// The update offer of `devworld --update-build N`: the remote configuration gains a "windows"
// offer of build N whose installer is a shell script that writes its arguments, one per line, to
// <dir>/installer-ran. The offer names it three times, each on a path of its own: as "url" on a
// plain base, as a first mirror spelt "HTTPS://", and on the HTTPS base. Every download is
// recorded by the world's request recorder (<dir>/received.jsonl).
class UpdateOffer {
public:
  UpdateOffer(std::filesystem::path dir, std::filesystem::path dataFolder, int build,
              RequestRecorder& recorder);

  // Adds the configuration and download routes; call before the world's own routes, which they
  // take precedence over.
  void serve(httplib::Server& server);
  // Where the offer's addresses point; set once the bases are bound, before they serve.
  void setAddresses(std::string plainHost, int plainPort, int httpsPort);

  // Paths without the access token: the installer is fetched as a plain download.
  static bool isDownload(const std::string& path);

  const std::string& installer() const { return _installer; }
  std::string sha256() const;
  // The remote configuration of the data folder with the offer in its "update" object.
  std::string config() const;

private:
  std::filesystem::path _dir;
  std::filesystem::path _dataFolder;
  int _build;
  std::string _installer;
  std::string _plainHost;
  int _plainPort = 0;
  int _httpsPort = 0;
  RequestRecorder& _recorder;
};

}  // namespace zelmor::devworld
