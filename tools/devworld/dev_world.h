#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "tools/devworld/device_registry.h"
#include "tools/devworld/request_recorder.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zelmor::devworld {

// The maker's configuration API as the demo world plays it: the server list and the remote
// configuration from data files, the public-address answer, device and AmneziaWG registration,
// flag images from a folder of their own, and sinks for connection reports and support tickets. Every call
// needs the access token as its whole "Authorization" header. Each request is printed to standard error
// without its headers.
class DevWorld {
public:
  // `flagFolder` holds the images served under "/flags/<name>".
  DevWorld(std::string accessToken, std::filesystem::path dataFolder, std::filesystem::path flagFolder);

  // Adds the routes to `server`; one world may serve several servers (the five bases).
  void serve(httplib::Server& server);

  // Records "report" and "support" requests and applies their scripted answers from now on.
  void record(RequestRecorder* recorder) { _recorder = recorder; }

  // A random text of letters and digits, from the secure random source.
  static std::string randomText(std::size_t length);

private:
  std::string file(const char* name) const;
  void recorded(const httplib::Request& request, httplib::Response& response,
                const std::function<void()>& normal);

  std::string _accessToken;
  std::filesystem::path _dataFolder;
  std::filesystem::path _flagFolder;
  std::mutex _mutex;
  int _devices = 0;
  std::set<std::string> _awgKeys;  // public keys already given credentials
  DeviceRegistry _registry;
  RequestRecorder* _recorder = nullptr;
};

}  // namespace zelmor::devworld
