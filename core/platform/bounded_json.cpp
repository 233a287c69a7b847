#include "core/platform/bounded_json.h"

namespace zelmor {

nlohmann::ordered_json parseBoundedJson(std::string_view text) {
  using Json = nlohmann::ordered_json;
  bool tooDeep = false;
  // The callback sees the depth of each array or object as it opens (0 for the outermost); once
  // one is too deep, nothing more is kept, so the deep value is never built.
  const Json::parser_callback_t bound = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maxJsonDepth)
      tooDeep = true;
    return !tooDeep;
  };
  Json value = Json::parse(text.begin(), text.end(), bound, false);
  if (tooDeep) return Json(Json::value_t::discarded);
  return value;
}

nlohmann::ordered_json parseBoundedJson(const QByteArray& bytes) {
  return parseBoundedJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

nlohmann::ordered_json parseBoundedJson(const QString& text) {
  return parseBoundedJson(text.toUtf8());
}

}  // namespace zelmor
