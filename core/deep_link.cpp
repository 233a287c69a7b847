/*
 * Maps a link's host to a fixed target and holds a single target until it is taken. A follower,
 * when set, is called as soon as a link arrives; otherwise the target waits in the slot for
 * whoever asks.
 */
#include "core/deep_link.h"

#include "core/funnel.h"

namespace zelmor::deep_link {

namespace {

std::optional<DeepLink> pendingLink;
std::function<void()> followerSlot;

}  // namespace

QString name(DeepLink link) {
  switch (link) {
    case DeepLink::open:
      return QStringLiteral("open");
    case DeepLink::modes:
      return QStringLiteral("modes");
    case DeepLink::doubleHop:
      return QStringLiteral("double");
    case DeepLink::streak:
      return QStringLiteral("streak");
    case DeepLink::notifications:
      return QStringLiteral("notifications");
    case DeepLink::language:
      return QStringLiteral("language");
    case DeepLink::appearance:
      return QStringLiteral("appearance");
    case DeepLink::servers:
      return QStringLiteral("servers");
  }
  return QStringLiteral("open");
}

DeepLink parse(const QUrl& uri) {
  const QString host = uri.host().toLower();
  for (const DeepLink link : all)
    if (name(link) == host) return link;
  return DeepLink::open;
}

bool receive(const QUrl& uri) {
  if (uri.scheme().toLower() != QStringLiteral("zelmor")) return false;
  if (!Funnel::consented() || !Funnel::onboardingPassed()) return true;
  // Stored before the follower is called, because the follower reads it from this slot. A newer
  // link replaces one not yet taken.
  pendingLink = parse(uri);
  if (followerSlot) followerSlot();
  return true;
}

std::optional<DeepLink> pending() {
  return pendingLink;
}

std::optional<DeepLink> takePending() {
  // The exchange empties the slot; a plain move out of an optional would leave it holding a value.
  return std::exchange(pendingLink, std::nullopt);
}

void setFollower(std::function<void()> follower) {
  followerSlot = std::move(follower);
}

void clearFollower() {
  followerSlot = nullptr;
}

void resetForTesting() {
  pendingLink.reset();
  followerSlot = nullptr;
}

}  // namespace zelmor::deep_link
