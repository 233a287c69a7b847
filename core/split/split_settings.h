#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "core/split/excluded_app.h"
#include "core/split/split_list.h"
#include "core/split/split_mode.h"

namespace zelmor {

// What split tunnelling keeps in the preference "split.settings": one JSON object with its keys in
// a fixed order.
struct SplitSettings {
  bool enabled = false;
  SplitMode mode = SplitMode::except;
  std::optional<QString> country;  // as stored; no operation changes it
  std::map<SplitMode, SplitList> lists{{SplitMode::except, {}}, {SplitMode::only, {}}};
  std::vector<ExcludedApp> apps;
  bool firstRunDone = false;  // read and written back, nothing else
  QStringList touched;        // markers "<mode>" and "<mode>.<country>", in insertion order

  // `country`, else "RU".
  QString splitCountry() const;

  QString toJsonText() const;

  // Reads the stored text member by member in the stored order and stops at the first decoding or
  // type error, keeping what it took (`error` then names it). Settings written before touched
  // markers existed (no "touched") mark both modes touched for the split country, but only when
  // reading got that far. A site's unreadable "addedAt" becomes `now`.
  static SplitSettings read(const QString& text, const QDateTime& now, QString* error = nullptr);

  // How "addedAt" is written: local time with milliseconds, no zone designator.
  static QString timeText(const QDateTime& time);
  // ISO 8601 with milliseconds, microseconds or none; none when it does not read.
  static std::optional<QDateTime> parseTime(const QString& text);
};

}  // namespace zelmor
