/*
 * Checks how a load figure becomes a class and a fraction: below 50 is free, 50 to 79 medium, 80
 * and above crowded, and a server without a load has neither.
 */
#include "core/servers/server_load.h"

#include <gtest/gtest.h>

namespace zelmor {

// Prints the member by name when an expectation fails.
void PrintTo(ServerLoad value, std::ostream* out) {
  *out << server_load::name(value).toStdString();
}

}  // namespace zelmor

namespace {

using zelmor::Server;
using zelmor::ServerLoad;
namespace server_load = zelmor::server_load;

TEST(ServerLoad, ClassesAndFractionsByLoad) {
  const struct {
    std::optional<int> load;
    std::optional<ServerLoad> kind;
    std::optional<double> fraction;
  } cases[] = {
      {0, ServerLoad::free, 0.0},
      {49, ServerLoad::free, 0.49},
      {50, ServerLoad::medium, 0.5},
      {79, ServerLoad::medium, 0.79},
      {80, ServerLoad::crowded, 0.8},
      {100, ServerLoad::crowded, 1.0},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& row : cases) {
    // A missing load is traced as -1, which no row uses as a real value.
    SCOPED_TRACE(row.load ? *row.load : -1);
    Server server;
    server.load = row.load;
    EXPECT_EQ(server_load::of(server), row.kind);
    EXPECT_EQ(server_load::fractionOf(server), row.fraction);
  }
}

TEST(ServerLoad, MembersInOrderWithTheirNames) {
  const char* names[] = {"free", "medium", "crowded", "down", "closed"};
  // The casts tie the names to the values 0 to 4, so reordering the members fails here.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(server_load::name(static_cast<ServerLoad>(i)), QLatin1String(names[i]));
}

}  // namespace
