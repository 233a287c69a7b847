#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace zelmor {

// The app's front for usage analytics: it holds the user's consent and adds the context
// properties to every event. Nothing is handed on while analytics is not allowed, so nothing
// tracked before consent can ever leave the machine. Event-loop thread only.
class Analytics {
public:
  using Properties = nlohmann::ordered_json;

  // Start-up step after the stores: opens the preferences (when not open yet) and reads the
  // consent: "analyticsConsent", else "privacyAnswered", else false.
  static void load();
  static bool allowed();

  // Tracks the event `name`: its properties without the null members, after the context
  // properties (a given property replaces a context property of the same name). Does nothing
  // while analytics is not allowed or no uploader takes events.
  static void track(const QString& name, const Properties& properties = Properties::object());
  // Sets one user property: while allowed and an uploader takes events, an identify event that
  // sets just that property (the observer sees it as "$identify" with {name: value}).
  static void setUserProperty(const QString& name, const nlohmann::ordered_json& value);

  // "timezone" and, when the locale names a country, "device_region", in this order.
  static Properties _context();
  // The time zone the app reports: `AppInfo::timeZone`, else the local zone's name now.
  static QString timeZone();

  // Sees every event that would go to the uploader, with its final properties.
  using Observer = std::function<void(const QString& name, const Properties& properties)>;
  static void observeForTesting(Observer observer);
  // Not allowed, no observer.
  static void resetForTesting();
};

}  // namespace zelmor
