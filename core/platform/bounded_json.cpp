#include "core/platform/bounded_json.h"

namespace zelmor {

bool opensPastJsonBound(int depth, nlohmann::json::parse_event_t event) {
  using Event = nlohmann::json::parse_event_t;
  // The callback sees the depth of each array or object as it opens: 0 for the outermost.
  return (event == Event::object_start || event == Event::array_start) && depth >= maxJsonDepth;
}

template <typename Json>
Json parseBoundedJson(std::string_view text) {
  bool tooDeep = false;
  // Once one value is too deep, nothing more is kept, so the deep value is never built.
  const typename Json::parser_callback_t bound = [&tooDeep](int depth, typename Json::parse_event_t event,
                                                            Json&) {
    if (opensPastJsonBound(depth, event)) tooDeep = true;
    return !tooDeep;
  };
  Json value = Json::parse(text.begin(), text.end(), bound, false);
  if (tooDeep) return Json(Json::value_t::discarded);
  return value;
}

template <typename Json>
Json parseBoundedJson(const QByteArray& bytes) {
  return parseBoundedJson<Json>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

template <typename Json>
Json parseBoundedJson(const QString& text) {
  return parseBoundedJson<Json>(text.toUtf8());
}

template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(std::string_view);
template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(const QByteArray&);
template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(const QString&);
template nlohmann::json parseBoundedJson<nlohmann::json>(std::string_view);
template nlohmann::json parseBoundedJson<nlohmann::json>(const QByteArray&);
template nlohmann::json parseBoundedJson<nlohmann::json>(const QString&);

}  // namespace zelmor
