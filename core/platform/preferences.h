#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelmor {

// The per-user preference store: one JSON file of typed values (bool, integer, real, text, list
// of texts), opened once at start-up. Reads are strict: a value of another type reads as absent.
// Every write replaces the file atomically and is on disk when it returns. Before `load` a write
// fails and a read is absent. Used on the app's event loop only.
class Preferences {
public:
  // Opens the store over the file (default: <XDG config>/Zelmor/preferences.json). A missing file
  // is an empty store. An unreadable or malformed one is an empty store and a debug line, and is
  // moved aside as "<file name>.bad-<UTC stamp>" (the newest `keptUnreadableCopies` of them are
  // kept), so the user's answers can still be recovered by hand.
  static void load(const QString& filePath = {});
  static constexpr int keptUnreadableCopies = 3;
  static bool isLoaded();
  static QString filePath();

  static std::optional<bool> boolValue(const QString& key);
  static std::optional<qint64> intValue(const QString& key);
  static std::optional<double> realValue(const QString& key);
  static std::optional<QString> textValue(const QString& key);
  static std::optional<QStringList> textListValue(const QString& key);

  // Each returns false when the store is not loaded or the file could not be written; the value
  // is then still held for the rest of the run.
  static bool setBool(const QString& key, bool value);
  static bool setInt(const QString& key, qint64 value);
  static bool setReal(const QString& key, double value);
  static bool setText(const QString& key, const QString& value);
  static bool setTextList(const QString& key, const QStringList& value);
  static bool remove(const QString& key);

  static bool contains(const QString& key);
  static QStringList keys();  // sorted
  // The value's text form, as the diagnostics bundle prints it: true/false, decimal integers,
  // reals as the shortest text that reads back (always with a point or exponent), texts as they
  // are, lists as "[a, b]"; the null text for a missing key.
  static QString canonicalText(const QString& key);

  // An empty store over that file (not read), or an unloaded store when no path is given.
  static void resetForTesting(const QString& filePath = {});
};

}  // namespace zelmor
