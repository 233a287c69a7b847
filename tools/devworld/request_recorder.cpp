/*
 * Wraps the normal answering of a request: the request is appended to a log, the normal answer is
 * made, and a scripted answer may then overwrite its status, its body or both. The script file is
 * parsed afresh for each request, while the position in each path's list stays in memory. One
 * mutex covers both the log and those positions.
 */
#include "tools/devworld/request_recorder.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zelmor::devworld {

namespace {

using Json = nlohmann::ordered_json;

// A peer's JSON, nested no deeper than the app's own bound.
Json parseBounded(const std::string& text) {
  int depth = 0;
  bool tooDeep = false;
  // The outermost container arrives with level 0, so 64 nested containers pass and a 65th sets
  // tooDeep. Returning false only drops values, hence the flag that discards the whole result.
  const Json::parser_callback_t bound = [&depth, &tooDeep](int level, Json::parse_event_t event, Json&) {
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
      depth = std::max(depth, level + 1);
    tooDeep = tooDeep || depth > 64;
    return !tooDeep;
  };
  Json value = Json::parse(text, bound, false);
  return tooDeep ? Json(Json::value_t::discarded) : value;
}

bool present(const httplib::Request& request, const char* header) {
  return !request.get_header_value(header).empty();
}

}  // namespace

RequestRecorder::RequestRecorder(std::filesystem::path folder) : _folder(std::move(folder)) {}

void RequestRecorder::handle(const httplib::Request& request, httplib::Response& response,
                             const std::function<void()>& normal) {
  record(request);
  normal();
  script(request.path, response);
}

void RequestRecorder::record(const httplib::Request& request) {
  Json line = Json::object();
  line["at"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  line["path"] = request.path;
  line["signed"] =
      present(request, "X-Device-Id") && present(request, "X-Timestamp") && present(request, "X-Device-Sig");
  const Json body = parseBounded(request.body);
  line["body"] = body.is_discarded() ? Json(request.body) : body;
  // Compact output escapes line breaks inside strings, keeping one record per line. Invalid UTF-8
  // is replaced, since the default handler would throw.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // Declared before the stream, so the stream is flushed and closed before the lock is released
  // and lines do not mix.
  std::lock_guard lock(_mutex);
  std::ofstream out(_folder / "received.jsonl", std::ios::binary | std::ios::app);
  out << text;
}

void RequestRecorder::script(const std::string& path, httplib::Response& response) {
  std::ifstream in(_folder / "answers.json", std::ios::binary);
  if (!in) return;
  std::ostringstream content;
  content << in.rdbuf();
  const Json answers = parseBounded(content.str());
  if (answers.is_discarded() || !answers.is_object()) return;
  const auto list = answers.find(path);
  if (list == answers.end() || !list->is_array() || list->empty()) return;
  std::size_t index = 0;
  {
    std::lock_guard lock(_mutex);
    // With two answers, successive requests get index 0, 1, 1 and so on. Editing the file does not
    // reset the count.
    index = std::min(_taken[path]++, list->size() - 1);
  }
  const Json& answer = (*list)[index];
  if (!answer.is_object()) return;
  if (const auto status = answer.find("status"); status != answer.end() && status->is_number_integer()) {
    const int code = status->get<int>();
    if (code >= 100 && code <= 599) response.status = code;
  }
  // A string is sent as it stands, without JSON quotes; another value is serialized.
  if (const auto body = answer.find("body"); body != answer.end())
    response.set_content(body->is_string() ? body->get<std::string>() : body->dump(), "application/json");
}

}  // namespace zelmor::devworld
