#pragma once

#include <filesystem>
#include <string>

#include "tools/devworld/request_recorder.h"

namespace httplib {
class Server;
}

namespace zelmor::devworld {

// The analytics service as the demo world plays it: POST "/2/httpapi" takes {"api_key", "events"}
// and answers 200, or 400 unless "api_key" is the project key, made on first use in
// "<folder>/analytics-key" (32 lower-case hexadecimal digits). Every request goes to the recorder.
class AnalyticsSink {
public:
  AnalyticsSink(const std::filesystem::path& folder, RequestRecorder& recorder);

  void serve(httplib::Server& server);
  const std::string& apiKey() const { return _apiKey; }

  // The key kept in "<folder>/analytics-key", made when there is none.
  static std::string keyIn(const std::filesystem::path& folder);

private:
  std::string _apiKey;
  RequestRecorder& _recorder;
};

}  // namespace zelmor::devworld
