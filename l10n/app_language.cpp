/*
 * Turns the stored choice or the platform's locale names into a language code, loads that
 * language's texts and publishes the code. load and choose keep the same order: settle the code,
 * await Strings::load, then set the notifier, from which current and locale read. A platform name
 * goes through partsOf, which splits and normalises it, and then _match, which maps the parts to a
 * supported code. The notifier and the test languages are function-local statics shared by all
 * callers.
 */
#include "l10n/app_language.h"

#include <QHash>
#include <QRegularExpression>

#include "core/platform/preferences.h"
#include "l10n/strings.h"

namespace zelmor {

namespace {

const QString overrideKey = QStringLiteral("appLanguage.override");
const QString english = QStringLiteral("en");

// The list that tests put in place of the platform's; while it is empty, systemLanguage asks
// QLocale.
std::optional<QStringList>& injectedSystemLanguages() {
  static std::optional<QStringList> languages;
  return languages;
}

// A platform locale in its parts, with retired codes replaced by their current ones.
struct LocaleParts {
  // Lower case, such as "zh".
  QString language;
  // First letter upper case, such as "Hant"; empty when the name has none.
  QString script;
  // Two upper-case letters or three digits, such as "TW" or "419"; empty when the name has none.
  QString country;
};

// Takes the language from the first subtag and recognises script and country in the rest by length
// and characters, skipping other subtags. "zh_hant_tw.UTF-8" is cut to "zh_hant_tw" and gives
// "zh", "Hant" and "TW"; "iw-IL" gives "he" and "IL".
LocaleParts partsOf(const QString& name) {
  static const QHash<QString, QString> retiredLanguages = {
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  static const QHash<QString, QString> retiredCountries = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
  };
  static const QRegularExpression separators(QStringLiteral("[-_]"));
  static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));

  // POSIX names carry an encoding and a modifier ("de_DE.UTF-8@euro").
  const QString tag = name.section(QRegularExpression(QStringLiteral("[.@]")), 0, 0);
  const QStringList subtags = tag.split(separators);
  LocaleParts parts;
  parts.language = subtags.value(0).toLower();
  // The table's keys are lower case, so the lookup has to follow toLower; a code that is not
  // retired stays as it is.
  parts.language = retiredLanguages.value(parts.language, parts.language);
  for (qsizetype i = 1; i < subtags.size(); ++i) {
    const QString& subtag = subtags.at(i);
    // Without this stop, the "ca" in "en-u-ca-buddhist" would be taken for the country CA.
    if (subtag.size() == 1) break;  // extensions and private use follow a single letter
    const bool isLetters = letters.match(subtag).hasMatch();
    // A script counts only before a country, and the first match of each kind is kept.
    if (subtag.size() == 4 && isLetters && parts.script.isEmpty() && parts.country.isEmpty()) {
      parts.script = subtag.left(1).toUpper() + subtag.mid(1).toLower();
    } else if (parts.country.isEmpty() && ((subtag.size() == 2 && isLetters) ||
                                           (subtag.size() == 3 && digits.match(subtag).hasMatch()))) {
      parts.country = subtag.toUpper();
      parts.country = retiredCountries.value(parts.country, parts.country);
    }
  }
  return parts;
}

}  // namespace

const QStringList& AppLanguage::supportedCodes() {
  static const QStringList codes = {
      QStringLiteral("ar"),      QStringLiteral("de"),      QStringLiteral("en"), QStringLiteral("es"),
      QStringLiteral("es-419"),  QStringLiteral("fa"),      QStringLiteral("fr"), QStringLiteral("id"),
      QStringLiteral("it"),      QStringLiteral("ja"),      QStringLiteral("ko"), QStringLiteral("nl"),
      QStringLiteral("pl"),      QStringLiteral("pt-BR"),   QStringLiteral("ru"), QStringLiteral("tr"),
      QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
  };
  return codes;
}

QString AppLanguage::nativeName(const QString& code) {
  static const QHash<QString, QString> names = {
      {QStringLiteral("ar"), QStringLiteral("العربية")},
      {QStringLiteral("de"), QStringLiteral("Deutsch")},
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("es"), QStringLiteral("Español")},
      {QStringLiteral("es-419"), QStringLiteral("Español (Latinoamérica)")},
      {QStringLiteral("fa"), QStringLiteral("فارسی")},
      {QStringLiteral("fr"), QStringLiteral("Français")},
      {QStringLiteral("id"), QStringLiteral("Indonesia")},
      {QStringLiteral("it"), QStringLiteral("Italiano")},
      {QStringLiteral("ja"), QStringLiteral("日本語")},
      {QStringLiteral("ko"), QStringLiteral("한국어")},
      {QStringLiteral("nl"), QStringLiteral("Nederlands")},
      {QStringLiteral("pl"), QStringLiteral("Polski")},
      {QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)")},
      {QStringLiteral("ru"), QStringLiteral("Русский")},
      {QStringLiteral("tr"), QStringLiteral("Türkçe")},
      {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
      {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
  };
  return names.value(code, code);
}

QCoro::Task<> AppLanguage::load() {
  // chosen gives nothing while the store is closed, so the store has to be opened before the code
  // is settled.
  if (!Preferences::isLoaded()) Preferences::load();
  const QString code = chosen().value_or(systemLanguage());
  co_await Strings::load(code);
  // The notifier starts at "en", so a first load that settles on English emits no signal.
  notifier().setValue(code);
}

std::optional<QString> AppLanguage::chosen() {
  if (!Preferences::isLoaded()) return std::nullopt;
  return Preferences::textValue(overrideKey);
}

QCoro::Task<> AppLanguage::choose(std::optional<QString> code) {
  // A failed write leaves the choice for this run only; the store reports its own failures.
  if (code) {
    Preferences::setText(overrideKey, *code);
  } else {
    Preferences::remove(overrideKey);
  }
  // value_or evaluates its argument in both cases, so systemLanguage runs even when a code is
  // given; its result counts only when the choice was removed.
  const QString language = code.value_or(systemLanguage());
  co_await Strings::load(language);
  notifier().setValue(language);
}

QString AppLanguage::current() {
  return notifier().value();
}

LanguageNotifier& AppLanguage::notifier() {
  static LanguageNotifier instance(english);
  return instance;
}

QString AppLanguage::systemLanguage() {
  const QStringList languages = injectedSystemLanguages().value_or(QLocale::system().uiLanguages());
  // The list's order is the order of preference: "sv-SE" followed by "de-DE" gives "de", as
  // Swedish has no supported code.
  for (const QString& language : languages) {
    if (const auto code = _match(language)) return *code;
  }
  return english;
}

// Tells a script from a territory by the length of the part after the dash: "Hans" has four
// characters, "BR" and "419" have fewer. A code without a dash, such as "de", sets the language
// alone.
QLocale AppLanguage::locale() {
  const QStringList parts = current().split(QLatin1Char('-'));
  const QLocale::Language language = QLocale::codeToLanguage(parts.value(0));
  if (parts.size() < 2) return QLocale(language);
  const QString& second = parts.at(1);
  if (second.size() == 4) return QLocale(language, QLocale::codeToScript(second), QLocale::AnyTerritory);
  return QLocale(language, QLocale::codeToTerritory(second));
}

void AppLanguage::setSystemLanguagesForTesting(std::optional<QStringList> languages) {
  injectedSystemLanguages() = std::move(languages);
}

void AppLanguage::resetForTesting() {
  notifier().resetValue(english);
  injectedSystemLanguages().reset();
}

// Chinese, Portuguese and Spanish come before the general lookup because their code depends on
// more than the language. "es" is itself a supported code, so with the general lookup first
// "es-MX" would give "es".
std::optional<QString> AppLanguage::_match(const QString& platformLocale) {
  const LocaleParts parts = partsOf(platformLocale);
  if (parts.language == QStringLiteral("zh")) {
    if (parts.script == QStringLiteral("Hant")) return QStringLiteral("zh-Hant");
    static const QStringList traditional = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
    // Without a script the country decides: "zh-TW" gives "zh-Hant", while "zh-CN" and plain "zh"
    // give "zh-Hans".
    return traditional.contains(parts.country) ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
  }
  if (parts.language == QStringLiteral("pt")) return QStringLiteral("pt-BR");
  if (parts.language == QStringLiteral("es")) {
    // A bare "es" counts as Spain; another country or region number, as in "es-MX" or "es-419",
    // gives "es-419".
    return parts.country.isEmpty() || parts.country == QStringLiteral("ES") ? QStringLiteral("es")
                                                                            : QStringLiteral("es-419");
  }
  // Script and country play no part here: "de-AT" gives "de".
  if (supportedCodes().contains(parts.language)) return parts.language;
  return std::nullopt;
}

}  // namespace zelmor
