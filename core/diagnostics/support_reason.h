#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zelmor {

// What a support ticket is about, in the order the support pages list them.
enum class SupportReason { wontConnect, slow, siteBlocked, subscription, idea, other };

inline constexpr std::array<SupportReason, 6> allSupportReasons{
    SupportReason::wontConnect,  SupportReason::slow, SupportReason::siteBlocked,
    SupportReason::subscription, SupportReason::idea, SupportReason::other};

// The name on the wire: "wont_connect", "slow", "site_blocked", "subscription", "idea", "other".
QString supportReasonWire(SupportReason reason);
// The reason with that wire name, if any.
std::optional<SupportReason> supportReasonFromWire(const QString& wire);
// "Support.reason.<name>".
QString supportReasonTitleKey(SupportReason reason);
// "Support.tip.<name>"; none for `idea` and `other`.
std::optional<QString> supportReasonTipKey(SupportReason reason);
// The localised texts of those keys.
QString supportReasonTitle(SupportReason reason);
std::optional<QString> supportReasonTip(SupportReason reason);

}  // namespace zelmor
