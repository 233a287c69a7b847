#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zelmor {

// Why the user wants a VPN, asked during onboarding. Stored by name.
enum class VpnGoal { wifi, streaming, gaming, unblock, travel, privacy };

namespace vpn_goal {

inline constexpr std::array<VpnGoal, 6> all{VpnGoal::wifi,    VpnGoal::streaming, VpnGoal::gaming,
                                            VpnGoal::unblock, VpnGoal::travel,    VpnGoal::privacy};

QString name(VpnGoal goal);
// The member of that name; nullopt for any other text.
std::optional<VpnGoal> fromName(const QString& name);

// The icon the views draw: "wifi" (Wi-Fi signal), "television", "gameController", "openPadlock",
// "aeroplane", "crossedOutEye".
QString icon(VpnGoal goal);
// The colour as ARGB.
quint32 colour(VpnGoal goal);

// Localisation keys of the goal's texts.
QString titleKey(VpnGoal goal);     // "Goal.<member>.title"
QString subtitleKey(VpnGoal goal);  // "Android.goal.<member>.subtitle"
QString feedbackKey(VpnGoal goal);  // "Goal.<member>.feedback"

}  // namespace vpn_goal

}  // namespace zelmor
