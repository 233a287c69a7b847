#pragma once

#include <QString>

namespace zelmor {

// The platform's locale, as the user's environment sets it.
class PlatformLocale {
public:
  // The locale's name, for example "de_DE" ("C" without a locale).
  static QString name();
  // The locale's language code, with deprecated codes replaced ("iw" is "he", "in" is "id").
  static QString languageCode();
  // The same for a given locale name ("pt_BR", "iw-IL", "de_DE.UTF-8"). The C and POSIX locales
  // are English; a code Qt does not know stays as written, in lower case.
  static QString languageCodeOf(const QString& localeName);
};

}  // namespace zelmor
