#pragma once

#include <QStringList>
#include <vector>

#include "core/servers/server.h"

namespace zelmor {

// The user's favourite locations ("servers.favorites", in the order added) and recent ones
// ("servers.recents", newest first, at most three), kept by location: every server of a city
// counts as that city. Each change replaces a list whole and writes it at once. Static members
// over one hidden instance; event-loop thread only.
class ServerShortlist {
public:
  // Start-up loader: both lists from the preferences; absent ones are empty.
  static void load();

  static const QStringList& favorites();
  static const QStringList& recents();

  // Puts the server's location first among the recents, once, keeping the newest three.
  static void used(const Server& server);
  // Removes the location from the favourites (every occurrence) when it is one, else appends it.
  static void toggleFavorite(const Server& server);
  static bool isFavorite(const Server& server);
  // The shortlist section of a server list: the servers of each favourite location, then of each
  // recent one that is not a favourite, each location's servers in list order.
  static std::vector<ServerPtr> yours(const std::vector<ServerPtr>& servers);

  static constexpr qsizetype keptRecents = 3;

  static void resetForTesting();
};

}  // namespace zelmor
