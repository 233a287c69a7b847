/*
 * Keeps one process-wide set of settings that starts from compiled-in defaults and can be overlaid
 * from a text file. `load` edits a copy of the current values line by line, using a table that
 * maps each key to a setter, and puts the copy in place at the end. The getters read the shared
 * set at each call, so a value fetched before `load` is not updated by it. Nothing here locks, so
 * a load must not overlap with reads from another thread.
 */
#include "core/app_config.h"

#include <QFile>
#include <QHash>
#include <QTextStream>
#include <functional>

#include "core/app_log.h"
#include "core/platform/paths.h"

namespace zelmor {

namespace {

// The member initialisers are the defaults that `resetForTesting` returns to. A new setting needs
// a member here, a row in `setters` and a getter.
struct Values {
  QStringList apiBases{QStringLiteral("https://localhost:47443"), QStringLiteral("http://127.0.0.2:47080"),
                       QStringLiteral("http://127.0.0.3:47080"), QStringLiteral("http://127.0.0.4:47080"),
                       QStringLiteral("http://127.0.0.5:47080")};
  // Placeholder of the token's form (153 letters and digits); the real one comes from the file.
  QString accessToken =
      QStringLiteral("ZelmorDevelopmentToken").repeated(6) + QStringLiteral("Zelmor012345678901234");
  // Empty means that no extra authorities are read for the API client.
  QString apiCaCertificates;
  QString analyticsApiKey = QStringLiteral("00000000000000000000000000000000");
  QString analyticsHost = QStringLiteral("127.0.0.1:47444");
  QString supportEmail = QStringLiteral("support@zelmor.example");
  QString webAddress = QStringLiteral("https://zelmor.example");
  // Empty: below the web address, wherever that is configured.
  QString termsAddress;
  QString privacyAddress;
  QString captivePortalHost = QStringLiteral("127.0.0.1:47081");
  QString speedTestHost = QStringLiteral("127.0.0.1:47445");
  QString webSiteHost = QStringLiteral("127.0.0.1:47446");
  QString probeCaCertificates;
  QStringList dnsServers{QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")};
};

// Built on first use, so getters called before `load` return the defaults.
Values& values() {
  static Values instance;
  return instance;
}

// Blank items are dropped: "a, ,b," gives "a" and "b".
QStringList splitList(const QString& text) {
  QStringList list;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const QString item = part.trimmed();
    if (!item.isEmpty()) list.append(item);
  }
  return list;
}

using Setter = std::function<bool(Values&, const QString&)>;

// Makes a setter bound to one member. It returns false for an empty value and leaves the member
// alone, so a line such as "web.terms =" cannot clear a setting.
Setter text(QString Values::*member) {
  return [member](Values& v, const QString& value) {
    if (value.isEmpty()) return false;
    v.*member = value;
    return true;
  };
}

// The new list replaces the old one as a whole. A value of only commas and spaces has no items and
// is refused like an empty one.
Setter list(QStringList Values::*member) {
  return [member](Values& v, const QString& value) {
    QStringList items = splitList(value);
    if (items.isEmpty()) return false;
    v.*member = std::move(items);
    return true;
  };
}

// Keys are matched exactly, including case.
const QHash<QString, Setter>& setters() {
  static const QHash<QString, Setter> table{
      {QStringLiteral("api.bases"), list(&Values::apiBases)},
      {QStringLiteral("api.accessToken"), text(&Values::accessToken)},
      {QStringLiteral("api.caCertificates"), text(&Values::apiCaCertificates)},
      {QStringLiteral("analytics.apiKey"), text(&Values::analyticsApiKey)},
      {QStringLiteral("analytics.host"), text(&Values::analyticsHost)},
      {QStringLiteral("support.email"), text(&Values::supportEmail)},
      {QStringLiteral("web.address"), text(&Values::webAddress)},
      {QStringLiteral("web.terms"), text(&Values::termsAddress)},
      {QStringLiteral("web.privacy"), text(&Values::privacyAddress)},
      {QStringLiteral("probe.captivePortalHost"), text(&Values::captivePortalHost)},
      {QStringLiteral("probe.speedTestHost"), text(&Values::speedTestHost)},
      {QStringLiteral("probe.webSiteHost"), text(&Values::webSiteHost)},
      {QStringLiteral("probe.caCertificates"), text(&Values::probeCaCertificates)},
      {QStringLiteral("dns.servers"), list(&Values::dnsServers)},
  };
  return table;
}

}  // namespace

QString AppConfig::defaultFilePath() {
  const QString named = qEnvironmentVariable("ZELMOR_CONFIG");
  if (!named.isEmpty()) return named;
  return Paths::localAppData() + QStringLiteral("/Zelmor/zelmor.conf");
}

void AppConfig::load(const QString& filePath) {
  const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
  QFile file(path);
  // The file is optional, so its absence is not logged, unlike a file that exists but cannot be
  // opened.
  if (!file.exists()) return;
  const QString area = QStringLiteral("AppConfig");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    AppLog::quietFailure(area, QStringLiteral("reading ") + path, file.errorString());
    return;
  }
  // Starts from the current values, not the defaults: a second load keeps what the first one set
  // for keys that its own file does not name.
  Values next = values();
  QTextStream stream(&file);
  int lineNumber = 0;
  while (!stream.atEnd()) {
    const QString line = stream.readLine().trimmed();
    // Counted before blank and comment lines are skipped, so the logged number is the line's place
    // in the file.
    ++lineNumber;
    // "#" counts only at the start of a line; after a value it is part of that value.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // The path is filled in last, so a "%1" within it stays as it is.
    const QString where = QStringLiteral("reading line %1 of %2").arg(lineNumber).arg(path);
    // The first "=" splits the line, so a value may contain more of them: "web.terms = x?a=b"
    // gives the value "x?a=b".
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
      // The line's text is left out of the message, as it may hold a secret that merely lacks its
      // "=".
      AppLog::quietFailure(area, where, QStringLiteral("no \"=\""));
      continue;
    }
    const QString key = line.left(equals).trimmed();
    // A key given twice takes its last non-empty value, since each setter overwrites the member.
    const auto setter = setters().constFind(key);
    if (setter == setters().constEnd()) {
      AppLog::quietFailure(area, where, QStringLiteral("unknown key \"%1\"").arg(key));
      continue;
    }
    // The value is never part of the line: some keys hold secrets.
    if (!(*setter)(next, line.mid(equals + 1).trimmed()))
      AppLog::quietFailure(area, where, QStringLiteral("empty value for \"%1\"").arg(key));
  }
  // Bad lines have only been skipped, so the good ones of the same file still take effect here.
  values() = std::move(next);
}

QStringList AppConfig::apiBases() {
  return values().apiBases;
}
QString AppConfig::accessToken() {
  return values().accessToken;
}
QString AppConfig::apiCaCertificates() {
  return values().apiCaCertificates;
}
QString AppConfig::analyticsApiKey() {
  return values().analyticsApiKey;
}
QString AppConfig::analyticsHost() {
  return values().analyticsHost;
}
QString AppConfig::supportEmail() {
  return values().supportEmail;
}
QString AppConfig::webAddress() {
  return values().webAddress;
}
QString AppConfig::termsAddress() {
  const QString& set = values().termsAddress;
  // Derived at each read, so it follows the configured web address whichever of the two keys comes
  // first in the file.
  return set.isEmpty() ? values().webAddress + QStringLiteral("/terms") : set;
}
QString AppConfig::privacyAddress() {
  const QString& set = values().privacyAddress;
  return set.isEmpty() ? values().webAddress + QStringLiteral("/privacy") : set;
}
QString AppConfig::captivePortalHost() {
  return values().captivePortalHost;
}
QString AppConfig::speedTestHost() {
  return values().speedTestHost;
}
QString AppConfig::webSiteHost() {
  return values().webSiteHost;
}
QString AppConfig::probeCaCertificates() {
  return values().probeCaCertificates;
}
QStringList AppConfig::dnsServers() {
  return values().dnsServers;
}

// Does not read the file again; a test that needs its values must call `load` afterwards.
void AppConfig::resetForTesting() {
  values() = Values{};
}

}  // namespace zelmor
