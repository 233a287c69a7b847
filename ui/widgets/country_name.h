#pragma once

#include <QString>

namespace zelmor {

// A country's display name, given its code or English name: the localised place text of the
// country, else the localised country text of the phone-style screens, else (only the USA has
// none) its English name. A country whose flag does not ship keeps the text it was given.
QString countryName(const QString& codeOrName);

}  // namespace zelmor
