/*
 * Answers questions about an onboarding goal from one static table of name, icon and colour. The
 * localisation keys are built around the name, and fromName searches the same names to turn a
 * stored text back into a goal.
 */
#include "core/vpn_goal.h"

namespace zelmor::vpn_goal {

namespace {

struct Facts {
  const char* name;
  const char* icon;
  quint32 colour;
};

const Facts& facts(VpnGoal goal) {
  // The enum value is the index, so the rows must keep the declaration order of VpnGoal: gaming is
  // 2 and reads the third row.
  static const Facts table[] = {
      {"wifi", "wifi", 0xFF3E5EFF},
      {"streaming", "television", 0xFFF58C1F},
      {"gaming", "gameController", 0xFFED453D},
      {"unblock", "openPadlock", 0xFF29B86B},
      {"travel", "aeroplane", 0xFF1AA8CC},
      {"privacy", "crossedOutEye", 0xFF8C54E6},
  };
  return table[static_cast<int>(goal)];
}

}  // namespace

QString name(VpnGoal goal) {
  return QString::fromLatin1(facts(goal).name);
}

std::optional<VpnGoal> fromName(const QString& text) {
  for (const VpnGoal goal : all) {
    if (name(goal) == text) return goal;
  }
  return std::nullopt;
}

QString icon(VpnGoal goal) {
  return QString::fromLatin1(facts(goal).icon);
}

quint32 colour(VpnGoal goal) {
  return facts(goal).colour;
}

QString titleKey(VpnGoal goal) {
  return QStringLiteral("Goal.") + name(goal) + QStringLiteral(".title");
}

QString subtitleKey(VpnGoal goal) {
  return QStringLiteral("Android.goal.") + name(goal) + QStringLiteral(".subtitle");
}

QString feedbackKey(VpnGoal goal) {
  return QStringLiteral("Goal.") + name(goal) + QStringLiteral(".feedback");
}

}  // namespace zelmor::vpn_goal
