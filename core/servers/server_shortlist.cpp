/*
 * Keeps the favourite and recent locations in one function-local instance and mirrors them to the
 * preferences. The changing methods edit a copy, put it back in memory and then store it, while
 * the getters hand out references into the instance. `yours` joins both lists with the servers it
 * is given.
 */
#include "core/servers/server_shortlist.h"

#include "core/platform/preferences.h"

namespace zelmor {

namespace {

const QString favoritesKey = QStringLiteral("servers.favorites");
const QString recentsKey = QStringLiteral("servers.recents");

struct State {
  QStringList favorites;
  QStringList recents;
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

void ServerShortlist::load() {
  state().favorites = Preferences::textListValue(favoritesKey).value_or(QStringList{});
  state().recents = Preferences::textListValue(recentsKey).value_or(QStringList{});
}

const QStringList& ServerShortlist::favorites() {
  return state().favorites;
}

const QStringList& ServerShortlist::recents() {
  return state().recents;
}

void ServerShortlist::used(const Server& server) {
  // Removing before prepending keeps a location from appearing twice. With A, B, C stored, using B
  // gives B, A, C; using D gives D, A, B, with C cut off.
  QStringList recents = state().recents;
  recents.removeAll(server.location);
  recents.prepend(server.location);
  if (recents.size() > keptRecents) recents.resize(keptRecents);
  state().recents = recents;
  Preferences::setTextList(recentsKey, recents);
}

void ServerShortlist::toggleFavorite(const Server& server) {
  QStringList favorites = state().favorites;
  if (favorites.contains(server.location))
    favorites.removeAll(server.location);
  else
    favorites.append(server.location);
  state().favorites = favorites;
  Preferences::setTextList(favoritesKey, favorites);
}

bool ServerShortlist::isFavorite(const Server& server) {
  return state().favorites.contains(server.location);
}

std::vector<ServerPtr> ServerShortlist::yours(const std::vector<ServerPtr>& servers) {
  QStringList names = state().favorites;
  for (const QString& recent : state().recents)
    if (!state().favorites.contains(recent)) names.append(recent);
  // The names drive the outer loop, so their order wins over the order of `servers`; a name
  // without a server adds nothing.
  std::vector<ServerPtr> section;
  for (const QString& name : names)
    for (const ServerPtr& server : servers)
      if (server->location == name) section.push_back(server);
  return section;
}

void ServerShortlist::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
