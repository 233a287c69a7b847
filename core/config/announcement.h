#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/config/audience.h"
#include "core/config/localized_text.h"

namespace zelmor {

// One announcement of the remote configuration, for the phone-style home screen.
struct Announcement {
  struct Button {
    std::optional<LocalizedText> title;
    std::optional<QString> url;
  };

  QString id;
  LocalizedText title;
  std::optional<LocalizedText> text;
  std::optional<QString> image;
  std::optional<Button> button;
  std::optional<Audience> audience;
  std::optional<QDateTime> startsAt;  // an ISO time without an offset is local time
  std::optional<QDateTime> endsAt;
  QString repeat;  // "launch", "daily"; anything else means once
  qint64 priority = 0;

  // The announcements of an "announcements" value: entries that are not objects, or lack a text
  // "id" or a valid "title", are skipped; a value that is not a list gives none.
  static std::vector<Announcement> list(const nlohmann::ordered_json& value);
};

}  // namespace zelmor
