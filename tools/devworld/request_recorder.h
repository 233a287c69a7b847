#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace zelmor::devworld {

// What the world received and how a test asks it to answer, both in the world's folder:
// - "received.jsonl": one line per recorded request, {"at" (Unix ms), "path", "signed" (the
//   device-signature headers were there), "body" (the request's JSON in its member order, or its
//   text when it is not JSON)};
// - "answers.json", read at each request: {"<path>": [{"status": N, "body": ...}, ...]}; a path's
//   answers are taken in turn, the last one repeating, and a "body" replaces the normal one. A
//   missing or unreadable file scripts nothing.
// Safe to call from the serving threads.
class RequestRecorder {
public:
  explicit RequestRecorder(std::filesystem::path folder);

  // Records the request, runs `normal` (which answers it as the world would), then applies the
  // path's scripted answer, if any.
  void handle(const httplib::Request& request, httplib::Response& response,
              const std::function<void()>& normal);

private:
  void record(const httplib::Request& request);
  void script(const std::string& path, httplib::Response& response);

  std::filesystem::path _folder;
  std::mutex _mutex;
  std::map<std::string, std::size_t> _taken;  // answers taken per path
};

}  // namespace zelmor::devworld
