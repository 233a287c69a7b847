#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>

namespace zelmor {

// Links of the app's own "zelmor:" scheme; the host names what to open.
enum class DeepLink { open, modes, doubleHop, streak, notifications, language, appearance, servers };

namespace deep_link {

inline constexpr std::array<DeepLink, 8> all{
    DeepLink::open,          DeepLink::modes,    DeepLink::doubleHop,  DeepLink::streak,
    DeepLink::notifications, DeepLink::language, DeepLink::appearance, DeepLink::servers};

// The host that names the link: "open", "modes", "double", ...
QString name(DeepLink link);

// The member whose name is the link's host in lower case; any other host, or none, is `open`.
DeepLink parse(const QUrl& uri);

// Takes a link handed to the app. False when it is not an app link (its scheme, in lower case,
// is not "zelmor"). Before the privacy answer or the onboarding, the link is taken and dropped.
// Otherwise it becomes the pending link and the follower, when one is set, is told at once.
bool receive(const QUrl& uri);

// The link waiting to be followed; lives for the process and is never stored.
std::optional<DeepLink> pending();
// Gives the pending link and clears it.
std::optional<DeepLink> takePending();

// The live home screen sets itself as the follower and clears the slot when it goes; it follows
// the pending link (taking it) when called.
void setFollower(std::function<void()> follower);
void clearFollower();

// No link pending, no follower.
void resetForTesting();

}  // namespace deep_link

}  // namespace zelmor
