#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace zelmor {

// A text that the server supplies in several languages: language key to a non-empty text, in the
// order received; the key "*" stands for every language.
class LocalizedText {
public:
  // A non-empty text gives {"*": text}; an object keeps its members whose values are non-empty
  // texts; anything else, or an object with no such member, gives none.
  static std::optional<LocalizedText> from(const nlohmann::ordered_json& value);

  // The text for the app's current language.
  QString text() const;
  // The text for `language`: that code, its part before "-", "en", then "*" (keys compared in
  // lower case); else the first text received.
  QString textFor(const QString& language) const;

  const std::vector<std::pair<QString, QString>>& entries() const { return _entries; }

private:
  std::vector<std::pair<QString, QString>> _entries;
};

}  // namespace zelmor
