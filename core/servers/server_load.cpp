/*
 * Maps a server's load number to a level, a level to its fixed text, and the number to a fraction.
 */
#include "core/servers/server_load.h"

namespace zelmor::server_load {

QString name(ServerLoad load) {
  switch (load) {
    case ServerLoad::free:
      return QStringLiteral("free");
    case ServerLoad::medium:
      return QStringLiteral("medium");
    case ServerLoad::crowded:
      return QStringLiteral("crowded");
    case ServerLoad::down:
      return QStringLiteral("down");
    case ServerLoad::closed:
      return QStringLiteral("closed");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// Both limits belong to medium: 49 is free, 50 and 79 are medium, 80 is crowded.
std::optional<ServerLoad> of(const Server& server) {
  if (!server.load) return std::nullopt;
  if (*server.load < 50) return ServerLoad::free;
  if (*server.load > 79) return ServerLoad::crowded;
  return ServerLoad::medium;
}

std::optional<double> fractionOf(const Server& server) {
  if (!server.load) return std::nullopt;
  return *server.load / 100.0;
}

}  // namespace zelmor::server_load
