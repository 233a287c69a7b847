#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <optional>

namespace zelmor {

// The text lookup engine: the English table (always loaded, the fallback of every key) and the
// current language's table, read from the per-language assets "assets/l10n/<code>.json".
// An entry is either a text or a plural entry: an object with an optional "format" text and, per
// plural variable, an object from plural category ("zero", "one", "two", "few", "many", "other")
// to a format text. Used from the app's event loop only.
class Strings {
public:
  // Reads the English table when it is still empty, then makes the current table the English one
  // ("en") or the code's own table, and remembers the code. A table that is missing or not a JSON
  // object reads as empty, so every key falls back to English. Never fails.
  static QCoro::Task<> load(QString code);

  // The entry of the current table, else of the English one; a text entry is returned, anything
  // else (no entry, a plural entry) gives the key itself.
  static QString text(const QString& key);
  // The same lookup, but nothing instead of the key when there is no text entry.
  static std::optional<QString> optional(const QString& key);
  // The key's format text filled from the arguments: "%@", "%d", "%ld", "%lld" take the next
  // argument's text form, "%<n>$@" the n-th, "%%" is a percent sign and "%#@<name>@" picks the
  // plural form of the argument from the entry's sub-table <name>. A missing argument fills in as
  // the empty text.
  static QString format(const QString& key, const QVariantList& arguments);
  // The plural category of a number in a language ("pt-BR" follows "pt").
  static QString pluralCategory(double number, const QString& code);

  // The code last given to load (empty before the first load).
  static QString code();

  // Empty tables and no code; tables are then read from `tableFolder` (default: the app's assets).
  static void resetForTesting(const QString& tableFolder = {});
};

}  // namespace zelmor
