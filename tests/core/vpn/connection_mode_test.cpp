/*
 * Checks the connection mode functions against a table with one row per mode: stored name,
 * transports, ratings, look and English texts. The fixture loads the English strings before each
 * test and resets them afterwards, so the expected titles and taglines don't depend on what ran
 * earlier. A second test feeds near misses to the name parser and expects no mode for them.
 */
#include "core/vpn/connection_mode.h"

#include <gtest/gtest.h>

#include "l10n/strings.h"

namespace {

using zelmor::ConnectionMode;
using zelmor::Transport;
namespace connection_mode = zelmor::connection_mode;

class ConnectionModeTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Strings::resetForTesting();
    // Loading is a coroutine, so the test blocks here until it ends; otherwise the texts could be
    // read before they are in place.
    QCoro::waitFor(zelmor::Strings::load(QStringLiteral("en")));
  }
  void TearDown() override { zelmor::Strings::resetForTesting(); }
};

TEST_F(ConnectionModeTest, EachModesFactsAndEnglishTexts) {
  const struct {
    ConnectionMode mode;
    const char* name;
    const char* protocolLine;
    connection_mode::Ratings ratings;
    std::vector<Transport> transports;
    const char* icon;
    connection_mode::Tint tint;
    const char* title;
    const char* tagline;
    const char* detailsStart;
  } cases[] = {
      {ConnectionMode::automatic,
       "auto",
       "VLESS · Hysteria 2",
       {3, 3, 2},
       {Transport::vless, Transport::hysteria2},
       "magicWand",
       {0xFF3E5EFF, 0xFF5B7BFF},
       "Auto",
       "Best choice for your network",
       "Zelmor picks the best protocol"},
      {ConnectionMode::ghost,
       "ghost",
       "AmneziaWG 3.1",
       {3, 3, 3},
       {Transport::awg},
       "blurredDots",
       {0xFF7C5CFF, 0xFF9D85FF},
       "Ghost",
       "Fast and hard to detect",
       "Built on WireGuard"},
      {ConnectionMode::stealth,
       "stealth",
       "VLESS · Reality",
       {2, 3, 2},
       {Transport::vless},
       "crossedOutEye",
       {0xFF2B3040, 0xFF6E79A3},
       "Stealth",
       "Gets through VPN blocks",
       "Looks like ordinary HTTPS"},
      {ConnectionMode::turbo,
       "turbo",
       "Hysteria 2 · QUIC",
       {3, 2, 1},
       {Transport::hysteria2},
       "lightningBolt",
       {0xFFF2991A, 0xFFFFB547},
       "Turbo",
       "Maximum speed",
       "Runs over QUIC"},
  };
  // Fatal on purpose: the loop indexes `all` by table row, so a shorter list would be read past
  // its end and a longer one would leave modes unchecked.
  ASSERT_EQ(std::size(cases), connection_mode::all.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& row = cases[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(connection_mode::all[i], row.mode);  // the order views list them in
    EXPECT_EQ(connection_mode::name(row.mode), QLatin1String(row.name));
    // The name must survive the round trip: `automatic` gives "auto", and "auto" gives `automatic`
    // back.
    EXPECT_EQ(connection_mode::fromName(QLatin1String(row.name)), row.mode);
    // The middle dot takes two bytes in UTF-8, so reading this text as Latin-1 would yield two
    // wrong characters and never match.
    EXPECT_EQ(connection_mode::protocolLine(row.mode), QString::fromUtf8(row.protocolLine));
    EXPECT_EQ(connection_mode::ratings(row.mode), row.ratings);
    EXPECT_EQ(connection_mode::transports(row.mode), row.transports);
    EXPECT_EQ(connection_mode::icon(row.mode), QLatin1String(row.icon));
    EXPECT_EQ(connection_mode::tint(row.mode), row.tint);
    EXPECT_EQ(connection_mode::title(row.mode), QLatin1String(row.title));
    EXPECT_EQ(connection_mode::tagline(row.mode), QLatin1String(row.tagline));
    EXPECT_TRUE(connection_mode::details(row.mode).startsWith(QLatin1String(row.detailsStart)))
        << connection_mode::details(row.mode).toStdString();
  }
}

// Matching is exact: "Auto" fails on case, " ghost" on its leading space, "automatic" because the
// enumerator is not the stored name, and "awg" and "vless" because they name transports.
TEST_F(ConnectionModeTest, OnlyExactMemberNamesAreModes) {
  for (const char* text : {"Auto", "automatic", " ghost", "", "awg", "vless"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(connection_mode::fromName(QString::fromLatin1(text)), std::nullopt);
  }
}

}  // namespace
