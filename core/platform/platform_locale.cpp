/*
 * Reduces a locale name to its bare language code: the text before the first separator, passed
 * through Qt's language table.
 */
#include "core/platform/platform_locale.h"

#include <QLocale>
#include <QRegularExpression>

namespace zelmor {

QString PlatformLocale::name() {
  return QLocale::system().name();
}

QString PlatformLocale::languageCode() {
  return languageCodeOf(name());
}

QString PlatformLocale::languageCodeOf(const QString& localeName) {
  static const QRegularExpression separators(QStringLiteral("[_\\-.@]"));
  const QString subtag = localeName.section(separators, 0, 0).toLower();
  if (subtag.isEmpty() || subtag == QStringLiteral("c") || subtag == QStringLiteral("posix"))
    return QStringLiteral("en");
  // The trip to the enum and back is what turns an old code such as "iw" into "he".
  const QLocale::Language language = QLocale::codeToLanguage(subtag);
  if (language == QLocale::AnyLanguage) return subtag;
  return QLocale::languageToCode(language);
}

}  // namespace zelmor
