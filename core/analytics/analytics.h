#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/platform/http_client.h"

namespace zelmor {

class DesktopAmplitude;

// The app's front for usage analytics: it holds the user's consent, adds the context properties
// to every event and owns the one uploader (`DesktopAmplitude`), made when analytics is first
// allowed. Nothing is handed on while analytics is not allowed, so nothing tracked before consent
// can ever leave the machine. The install id is a credential and never reaches an event: the
// uploader's events carry the analytics id instead. Event-loop thread only.
class Analytics {
public:
  using Properties = nlohmann::ordered_json;

  // Start-up step after the stores: opens the preferences (when not open yet), reads the consent
  // ("analyticsConsent", else "privacyAnswered", else false) and starts the uploader when allowed.
  static void load();
  static bool allowed();
  // Stores the consent (also in "analyticsConsent" once the preferences are open). False: the
  // uploader opts out (its queue is emptied). True after false: starts the uploader, or resumes it
  // and sends the context again, then tracks "analytics_allowed". True after true: nothing more.
  static void setAllowed(bool allowed);
  // Closes the uploader, waiting for its last flush at most a few seconds; nothing without one.
  static QCoro::Task<> flush();

  // Tracks the event `name`: its properties without the null members, after the context
  // properties (a given property replaces a context property of the same name). Does nothing
  // while analytics is not allowed or no uploader takes events.
  static void track(const QString& name, const Properties& properties = Properties::object());
  // Sets one user property: while allowed and an uploader takes events, an identify event that
  // sets just that property (the observer sees it as "$identify" with {name: value}).
  static void setUserProperty(const QString& name, const nlohmann::ordered_json& value);

  // Makes and starts the uploader with the analytics id, then sends the context, unless it
  // exists (or a test's observer takes the events in its place).
  static void _start();
  // The context as user properties.
  static void _sendContext();
  // The id that the uploader's events carry as "user_id" and "device_id": an upper-case UUID made
  // the first time it is asked for while the install id is known, kept in "analytics.id". None
  // while no install id is known.
  static std::optional<QString> analyticsId();
  // The uploader, or null before analytics was first allowed.
  static std::shared_ptr<DesktopAmplitude> uploader();

  // "timezone" and, when the locale names a country, "device_region", in this order.
  static Properties _context();
  // The time zone the app reports: `AppInfo::timeZone`, else the local zone's name now.
  static QString timeZone();

  // Takes every tracked event and user property in place of the uploader, with its final
  // properties; while it is set no uploader is started, so tests of other areas send nothing.
  using Observer = std::function<void(const QString& name, const Properties& properties)>;
  static void observeForTesting(Observer observer);
  // The uploader's HTTP client (nullptr: the Qt one, made when the uploader is).
  static void setClientForTesting(std::shared_ptr<HttpClient> client);
  // Not allowed, no observer, no uploader, the Qt client.
  static void resetForTesting();
};

}  // namespace zelmor
