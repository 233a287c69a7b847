#pragma once

#include <QCoroTask>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

#include "l10n/language_notifier.h"

namespace zelmor {

// The app's language: the user's choice (preference "appLanguage.override") or the best match of
// the system's preferred languages, published through a notifier once its texts are loaded.
class AppLanguage {
public:
  // The supported codes, in the order of the language list.
  static const QStringList& supportedCodes();
  // The language's own name; a code outside the table gives the code itself.
  static QString nativeName(const QString& code);

  // Start-up loader: opens the preference store, loads the chosen or the system language's texts,
  // then publishes the code.
  static QCoro::Task<> load();
  // The stored choice; nothing when none is stored or the preference store is not open.
  static std::optional<QString> chosen();
  // Stores the code (nothing: removes the choice and follows the system again), loads its texts,
  // then publishes it, so that listeners already see the new texts.
  static QCoro::Task<> choose(std::optional<QString> code);

  // The published code ("en" until load has run).
  static QString current();
  static LanguageNotifier& notifier();

  // The first of the platform's preferred languages that maps to a supported code, else "en".
  static QString systemLanguage();
  // The current code as a locale: "zh-Hans" gives a script, "pt-BR" and "es-419" a territory.
  static QLocale locale();

  // Replaces the platform's preferred languages (nothing: ask the platform again).
  static void setSystemLanguagesForTesting(std::optional<QStringList> languages);
  // Back to "en" without notifying, and the platform's languages again.
  static void resetForTesting();

private:
  static std::optional<QString> _match(const QString& platformLocale);
};

}  // namespace zelmor
