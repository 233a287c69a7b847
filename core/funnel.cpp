/*
 * Reads and writes the first-run answers straight through the preference store, caching none of
 * them. `load` must run before the getters, which assert it; the setters do not check.
 */
#include "core/funnel.h"

#include <QtGlobal>

#include "core/platform/preferences.h"

namespace zelmor {

namespace {

bool loaded = false;

const QString consentKey = QStringLiteral("privacyAnswered");
const QString onboardingKey = QStringLiteral("isOnboardingPassed");
const QString goalKey = QStringLiteral("onboarding.goal");

void requireLoaded() {
  // Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined, so there an early read goes on
  // unchecked.
  Q_ASSERT_X(loaded, "Funnel", "read before Funnel::load");
}

}  // namespace

void Funnel::load() {
  // A store that is already loaded is not read again; only the flag is set.
  if (!Preferences::isLoaded()) Preferences::load();
  loaded = true;
}

bool Funnel::isLoaded() {
  return loaded;
}

bool Funnel::consented() {
  requireLoaded();
  return Preferences::boolValue(consentKey).value_or(false);
}

void Funnel::setConsented(bool) {
  Preferences::setBool(consentKey, true);
}

bool Funnel::onboardingPassed() {
  requireLoaded();
  return Preferences::boolValue(onboardingKey).value_or(false);
}

void Funnel::setOnboardingPassed(bool) {
  Preferences::setBool(onboardingKey, true);
}

std::optional<VpnGoal> Funnel::goal() {
  requireLoaded();
  const std::optional<QString> stored = Preferences::textValue(goalKey);
  // A stored name that `fromName` does not know reads the same as no stored goal.
  return stored ? vpn_goal::fromName(*stored) : std::nullopt;
}

void Funnel::setGoal(std::optional<VpnGoal> goal) {
  if (goal)
    Preferences::setText(goalKey, vpn_goal::name(*goal));
  else
    Preferences::remove(goalKey);
}

void Funnel::resetForTesting() {
  // Clears only the flag; stored answers stay.
  loaded = false;
}

}  // namespace zelmor
