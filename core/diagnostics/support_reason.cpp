/*
 * Turns a support reason into its wire name, its text keys and its localised texts, and a wire
 * name back into a reason. One helper supplies the name all of these build on. The way back runs
 * the forward mapping over `allSupportReasons`, so the two directions cannot disagree.
 */
#include "core/diagnostics/support_reason.h"

#include "l10n/strings.h"

namespace zelmor {

namespace {

// The name inside the text keys.
QString keyName(SupportReason reason) {
  // Without a default, a compiler that checks switches can point at an enumerator missing here;
  // the return after the switch serves a value outside the enum.
  switch (reason) {
    case SupportReason::wontConnect:
      return QStringLiteral("wontConnect");
    case SupportReason::slow:
      return QStringLiteral("slow");
    case SupportReason::siteBlocked:
      return QStringLiteral("siteBlocked");
    case SupportReason::subscription:
      return QStringLiteral("subscription");
    case SupportReason::idea:
      return QStringLiteral("idea");
    case SupportReason::other:
      return QStringLiteral("other");
  }
  return QStringLiteral("other");
}

}  // namespace

QString supportReasonWire(SupportReason reason) {
  switch (reason) {
    case SupportReason::wontConnect:
      return QStringLiteral("wont_connect");
    case SupportReason::siteBlocked:
      return QStringLiteral("site_blocked");
    // Single-word names are the same on the wire; a new reason of several words needs its own case
    // above, or it goes out in camel case.
    default:
      return keyName(reason);
  }
}

std::optional<SupportReason> supportReasonFromWire(const QString& wire) {
  // The match is exact: "site_blocked" finds its reason, "siteBlocked" finds none.
  for (const SupportReason reason : allSupportReasons)
    if (supportReasonWire(reason) == wire) return reason;
  return std::nullopt;
}

QString supportReasonTitleKey(SupportReason reason) {
  return QStringLiteral("Support.reason.") + keyName(reason);
}

std::optional<QString> supportReasonTipKey(SupportReason reason) {
  if (reason == SupportReason::idea || reason == SupportReason::other) return std::nullopt;
  return QStringLiteral("Support.tip.") + keyName(reason);
}

QString supportReasonTitle(SupportReason reason) {
  return Strings::text(supportReasonTitleKey(reason));
}

std::optional<QString> supportReasonTip(SupportReason reason) {
  const std::optional<QString> key = supportReasonTipKey(reason);
  if (!key) return std::nullopt;
  return Strings::text(*key);
}

}  // namespace zelmor
