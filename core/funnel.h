#pragma once

#include <optional>

#include "core/vpn_goal.h"

namespace zelmor {

// The first-run answers: privacy consent, onboarding passed and the user's goal. Consent and
// onboarding only ever become true. Kept in the preference store; `load` must come first (a read
// before it is a programming error).
class Funnel {
public:
  static void load();
  static bool isLoaded();

  static bool consented();                           // "privacyAnswered", false when absent
  static void setConsented(bool ignored);            // writes true whatever it is given
  static bool onboardingPassed();                    // "isOnboardingPassed", false when absent
  static void setOnboardingPassed(bool ignored);     // writes true whatever it is given
  static std::optional<VpnGoal> goal();              // "onboarding.goal"; a name that is no member: none
  static void setGoal(std::optional<VpnGoal> goal);  // none removes the preference

  static void resetForTesting();
};

}  // namespace zelmor
