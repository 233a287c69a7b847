/*
 * Puts a status line on the connection controller and checks its text, dot colour and rates as a
 * run goes from ready through connecting to protected or blocked. Each test scripts how the tunnel
 * service answers the starts, advances time and reads the same line object again, which has to
 * follow by itself. The page counts as well as the connection: the servers page shows the number
 * of servers even while connecting or protected. The exit address comes from the static LiveExit,
 * which is reset around each test.
 */
#include "ui/desktop/shell/status_line.h"

#include <gtest/gtest.h>

#include "core/config/region.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/theme_guard.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/kit/format_rate.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/palette.h"

namespace zelmor::testing {
namespace {

using namespace std::chrono_literals;

// A lookup result with the address alone; the other fields keep their defaults.
ConnectionInfo exitAt(const QString& ip) {
  ConnectionInfo info;
  info.ip = ip;
  return info;
}

class StatusLineTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    LiveExit::resetForTesting();
    ThemeGuard::use(AppTheme::Choice::light);
  }
  void TearDown() override {
    _traffic.reset();
    LiveExit::resetForTesting();
    ConnectionFixture::TearDown();
  }

  // Each call builds a new line and destroys the one before, so a reference from an earlier call
  // must not be used again. The traffic meter is made once and shared by them.
  StatusLine& line(DesktopPage page = DesktopPage::home) {
    if (!_traffic) _traffic = std::make_unique<LiveTraffic>(controller());
    _line = std::make_unique<StatusLine>(controller(), *_traffic, page);
    return *_line;
  }

  // Starts a run that the service never answers, so it stays busy.
  void startBusyRun() {
    // The probe is kept in the fixture because the run outlives this method; finishBusyRun() waits
    // on it later.
    _busy.emplace(controller().connect());
    advance(1s);
    ASSERT_TRUE(controller().busy());
  }

  // The service lets the held start go; the run goes on to its end.
  void finishBusyRun() {
    ASSERT_TRUE(runUntil([&] { return _busy->done(); }));
  }

  // A local probe is enough here, since the run is driven to its end before the method returns. A
  // run that ends without a recorded failure stops the helper.
  void failARun() {
    TaskProbe<> run(controller().connect());
    ASSERT_TRUE(runUntil([&] { return run.done(); }));
    ASSERT_TRUE(controller().lastFailure());
  }

  QString city() { return byHost(QStringLiteral("de-1"))->cityName(); }

  ThemeGuard _guard;
  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<StatusLine> _line;
  std::optional<TaskProbe<>> _busy;
};

// The values are ARGB with the alpha first: the grey has 0x66, which is 102 of 255 or 40 %, and
// the others are opaque.
const QColor green = QColor::fromRgba(0xFF21BF5C);
const QColor grey = QColor::fromRgba(0x662A2A2A);
const QColor amber = QColor::fromRgba(0xFFF2991A);
const QColor red = QColor::fromRgba(0xFFE3574F);

TEST_F(StatusLineTest, ReadyWithTheSelectedCityInGreyAndNoRates) {
  service();
  controller().select(byHost(QStringLiteral("de-1")));
  StatusLine& status = line();
  EXPECT_EQ(status.text(), L10n::desktopStatusReady(city()));
  EXPECT_EQ(status.dotColor(), grey);
  EXPECT_TRUE(status.rates().isEmpty());
}

TEST_F(StatusLineTest, ConnectingInAmberWhileARunIsBusyAndTheServersCountOnTheServersPage) {
  // The first start is held, which keeps the run busy; the second is there for the run to succeed
  // with once it goes on.
  service({Start::neverAnswered(), Start::ok()});
  controller().select(byHost(QStringLiteral("de-1")));
  StatusLine& status = line();
  startBusyRun();
  EXPECT_EQ(status.text(), L10n::desktopStatusConnecting(city()));
  EXPECT_EQ(status.dotColor(), amber);

  // The run is still busy at this point, so both the text and the amber dot have to give way to
  // the page.
  status.setPage(DesktopPage::servers);
  EXPECT_EQ(status.text(), L10n::desktopStatusServersCount(1))
      << "the servers page wins even while connecting";
  EXPECT_EQ(status.dotColor(), grey);
  finishBusyRun();
}

TEST_F(StatusLineTest, ProtectedWithModeCityAndExitAndTheRatesWithThreeSpaces) {
  service({Start::ok()});
  // The home address differs from the exit address set below, so a line that showed the wrong one
  // would fail.
  Region::setHomeInfo(exitAt(QStringLiteral("198.51.100.4")));
  StatusLine& status = line();
  connectToEnd();
  EXPECT_EQ(status.text(),
            L10n::desktopStatusProtected(sessionModeLabel(controller()), city(), QStringLiteral("…")))
      << "up, before the exit lookup answered";
  LiveExit::setInfo(exitAt(QStringLiteral("203.0.113.9")));
  advance(1s);
  EXPECT_EQ(status.text(), L10n::desktopStatusProtected(sessionModeLabel(controller()), city(),
                                                        QStringLiteral("203.0.113.9")));
  EXPECT_EQ(status.dotColor(), green);

  _service->count(1'000'000, 400'000);
  advance(1s);
  // The numbers are what passed since the last count, not a running total: 1'250'000 within one
  // second makes down() 1'250'000, where a total would have given 250'000.
  _service->count(1'250'000, 12'000);  // what went through since
  advance(1s);
  ASSERT_EQ(_traffic->down(), 1'250'000);
  EXPECT_EQ(status.rates(),
            QStringLiteral("↓ ") + formatRate(1'250'000) + QStringLiteral("   ↑ ") + formatRate(12'000));

  status.setPage(DesktopPage::servers);
  EXPECT_EQ(status.text(), L10n::desktopStatusServersCount(1));
  EXPECT_EQ(status.dotColor(), green) << "green on the servers page while up";
  EXPECT_FALSE(status.rates().isEmpty());
}

TEST_F(StatusLineTest, AFailedRunShowsTheBlockedTextInRedUntilTheNextRunStarts) {
  // The four errors are for the run that fails; the held start after them keeps the next run busy
  // long enough to see amber.
  service(
      {Start::error(), Start::error(), Start::error(), Start::error(), Start::neverAnswered(), Start::ok()});
  StatusLine& status = line();
  failARun();
  EXPECT_EQ(status.text(), L10n::desktopStatusBlocked());
  EXPECT_EQ(status.dotColor(), red);
  // Time alone must not clear the blocked text.
  advance(1min);
  EXPECT_EQ(status.text(), L10n::desktopStatusBlocked());

  startBusyRun();
  EXPECT_EQ(status.dotColor(), amber);
  finishBusyRun();
}

TEST_F(StatusLineTest, TheDarkThemeHasItsOwnDotColours) {
  // Set before the line is built, so this covers the colour at construction and not a switch while
  // the line shows.
  ThemeGuard::use(AppTheme::Choice::dark);
  service();
  StatusLine& status = line();
  EXPECT_EQ(status.dotColor(), QColor::fromRgba(0xFF6B7290));
}

TEST_F(StatusLineTest, NoServerGivesAnEmptyCity) {
  ServerCatalog::resetForTesting();
  service();
  StatusLine& status = line();
  EXPECT_EQ(status.text(), L10n::desktopStatusReady(QString()));
}

}  // namespace
}  // namespace zelmor::testing
