#pragma once

#include <QString>
#include <QStringList>

namespace zelmor {

// The maker's values (API addresses, access token, analytics key, support address, web addresses,
// probe hosts, DNS resolvers) as settings rather than literals: read from the file named by
// $ZELMOR_CONFIG, else "zelmor.conf" in the app's data folder (<local app data>/Zelmor), with
// compiled-in defaults for every key. The compiled-in addresses point at this machine; a
// deployment's file names the maker's hosts.
//
// File form: one "key = value" per line, "#" starts a comment line, lists separated by ",".
// Unknown keys and malformed lines are skipped with a debug line that never shows a value.
class AppConfig {
public:
  // Reads the file (default as above). A missing file leaves the defaults.
  static void load(const QString& filePath = {});
  static QString defaultFilePath();

  static QStringList apiBases();  // "api.bases": the configuration API's base URLs, in order
  static QString accessToken();   // "api.accessToken": a secret, never logged
  // "api.caCertificates": a PEM file of authorities trusted for the API besides the system's (none
  // by default; the demo world signs its HTTPS base with its own).
  static QString apiCaCertificates();
  static QString analyticsApiKey();    // "analytics.apiKey": a secret, never logged
  static QString analyticsHost();      // "analytics.host"
  static QString supportEmail();       // "support.email"
  static QString webAddress();         // "web.address": the maker's web address
  static QString termsAddress();       // "web.terms": the terms of use, default "<web.address>/terms"
  static QString privacyAddress();     // "web.privacy": the privacy policy, default "<web.address>/privacy"
  static QString captivePortalHost();  // "probe.captivePortalHost"
  static QString speedTestHost();      // "probe.speedTestHost"
  static QString webSiteHost();        // "probe.webSiteHost"
  static QStringList dnsServers();     // "dns.servers": two IPv4 resolvers, the service's default pair
  // "probe.caCertificates": a PEM file of authorities trusted for the network check's downloads
  // besides the system's (none by default; the demo world signs its downloads with its own).
  static QString probeCaCertificates();

  // What peers are told of the platform ("X-Platform", "platform"): the same on every machine, so
  // the maker's servers treat this client as the one they know. Not a setting.
  static QString peerPlatform() { return QStringLiteral("windows"); }

  // Back to the compiled-in defaults.
  static void resetForTesting();
};

}  // namespace zelmor
