/*
 * Checks how tunnel states are turned into names and read back, and how a status is put into one
 * line of text from its state, error and start time.
 */
#include "core/desktop/tunnel_state.h"

#include <gtest/gtest.h>

#include "core/desktop/tunnel_status.h"

namespace {

using zelmor::TunnelState;
using zelmor::tunnelStateFromName;
using zelmor::tunnelStateName;

// Matching is exact and case-sensitive: "Connected" falls back to disconnected just as an unknown
// or empty name does.
TEST(TunnelState, ReadsTheServicesNamesAndAnythingElseAsDisconnected) {
  const struct {
    const char* name;
    TunnelState state;
  } cases[] = {
      {"disconnected", TunnelState::disconnected}, {"connecting", TunnelState::connecting},
      {"connected", TunnelState::connected},       {"disconnecting", TunnelState::disconnecting},
      {"Connected", TunnelState::disconnected},    {"", TunnelState::disconnected},
      {"reconnecting", TunnelState::disconnected},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(tunnelStateFromName(QString::fromLatin1(entry.name)), entry.state) << entry.name;
  // A round trip through both functions: a state whose written name the reader did not know would
  // come back as disconnected.
  for (const TunnelState state : {TunnelState::disconnected, TunnelState::connecting, TunnelState::connected,
                                  TunnelState::disconnecting})
    EXPECT_EQ(tunnelStateFromName(tunnelStateName(state)), state);
}

TEST(TunnelStatus, DescribesStateSinceAndError) {
  const zelmor::TunnelStatus failed{TunnelState::disconnected, QStringLiteral("start"), std::nullopt};
  EXPECT_EQ(failed.describe(), QStringLiteral("disconnected (start)"));
  // The last three digits, 123, are milliseconds, so a description that dropped them would not
  // match.
  const QDateTime since = QDateTime::fromMSecsSinceEpoch(1766300000123);
  const zelmor::TunnelStatus up{TunnelState::connected, std::nullopt, since};
  EXPECT_EQ(up.describe(), QStringLiteral("connected since ") + since.toString(Qt::ISODateWithMs));
}

}  // namespace
