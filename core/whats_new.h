#pragma once

#include <QString>

namespace zelmor {

// The bookkeeping of the last version seen, for the what's-new notice of version 2.4:
// "whatsNew.lastVersion", "whatsNew.shown" (only read) and "whatsNew.due".
class WhatsNew {
public:
  // Called once per start: marks the notice due on an upgrade to 2.4 or later (or a first start
  // after onboarding with nothing recorded), then records this version.
  static void noteLaunch(bool onboardingPassed);
  // True when `version` is lower than 2.4, part by part; a missing or non-numeric part is 0.
  static bool isBefore(const QString& version);
};

}  // namespace zelmor
