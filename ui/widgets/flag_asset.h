#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelmor {

// The seven countries whose flags ship with the app, by code: de, nl, us, uk, ca, sg, au (the
// United Kingdom's flag is "uk", not "gb").
const QStringList& flagCodes();

// The carried flag of a country given by code or English name: a two-letter text is the code ("gb"
// gives "uk"), a longer one is matched against the English names ignoring case ("United States"
// also gives "us"); none when the country's flag does not ship or there is no text.
std::optional<QString> flagAsset(const std::optional<QString>& codeOrName);

// The English name of a carried flag's country ("USA" for "us"); empty for any other text.
QString flagEnglishName(const QString& code);

// The resource of a carried flag: ":/assets/images/flag_<code>.png".
QString flagAssetPath(const QString& code);

}  // namespace zelmor
