/*
 * Checks the two texts tied to each transport, the stored name and the display label, and the
 * lookup from a name back to its transport. One table drives all three functions, so each name has
 * to survive the round trip.
 */
#include "core/vpn/transport.h"

#include <gtest/gtest.h>

namespace {

using zelmor::Transport;

TEST(Transport, LabelsAndStoredNames) {
  const struct {
    Transport transport;
    const char* name;
    const char* label;
  } cases[] = {
      {Transport::vless, "vless", "Stealth"},
      {Transport::hysteria2, "hysteria2", "Turbo"},
      {Transport::awg, "awg", "Ghost"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zelmor::transportName(row.transport), QString::fromLatin1(row.name));
    EXPECT_EQ(zelmor::transportLabel(row.transport), QString::fromLatin1(row.label));
    EXPECT_EQ(zelmor::transportNamed(QString::fromLatin1(row.name)), row.transport);
  }
  // The lookup is case-sensitive and takes stored names only, so a label finds nothing.
  EXPECT_FALSE(zelmor::transportNamed(QStringLiteral("VLESS")));
  EXPECT_FALSE(zelmor::transportNamed(QStringLiteral("Stealth")));
  EXPECT_FALSE(zelmor::transportNamed(QString()));
}

}  // namespace
