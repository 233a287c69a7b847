#pragma once

#include <optional>
#include <vector>

#include "core/servers/server.h"
#include "core/servers/server_choice.h"

namespace zelmor {

class ConnectionController;

// What a quick row stands for, in list order.
enum class QuickKind { selected, fastest, favorite, recent, city };

// One row of the quick server list. `picked` is set on the selected row only: the choice in force.
struct QuickRow {
  ServerPtr server;
  QuickKind kind = QuickKind::city;
  std::optional<ServerChoice> picked;

  bool operator==(const QuickRow& other) const = default;
};

inline constexpr std::size_t maxQuickRows = 6;

// The quick servers: the shown server, the fastest pick (unless the fastest is already the
// choice), the favourites and recents, then the other cities; at most six, unique by location but
// for the fastest row, which may repeat a city listed elsewhere.
std::vector<QuickRow> quickServers(const ConnectionController& controller);

// How the row looks: the selected row of a fastest choice looks like the fastest row.
QuickKind displayedKind(const QuickRow& row);

}  // namespace zelmor
