/*
 * Holds one update pill against the update states and checks when it shows, what it says and when
 * a click asks for the install. The state is set through the static AppUpdate, and the pill
 * follows it without being rebuilt. A click that counts reaches the test through the callback
 * given to the pill, which raises a counter. A required update overrides the state, so then no
 * pill shows even when the update is ready.
 */
#include "ui/desktop/shell/update_pill.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "l10n/l10n.h"
#include "tests/core/app_test_folder.h"
#include "tests/ui/theme_guard.h"

namespace zelmor::testing {
namespace {

class UpdatePillTest : public ::testing::Test {
protected:
  void SetUp() override {
    Preferences::resetForTesting(_folder.filePath(QStringLiteral("preferences.json")));
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    RemoteConfig::resetForTesting();
    AppUpdate::resetForTesting();
  }
  void TearDown() override {
    AppUpdate::resetForTesting();
    RemoteConfig::resetForTesting();
  }

  // An offer whose minimum build is above ours: the update is required.
  static void requireUpdate() {
    // The installed build is 250 from SetUp, and 250 is below the minimum of 300.
    Preferences::setText(QStringLiteral("remoteConfig"),
                         QStringLiteral(R"({"update":{"windows":{"latestBuild":400,"minBuild":300,)"
                                        R"("latestVersion":"4.0"}}})"));
    RemoteConfig::load();
    ASSERT_TRUE(AppUpdate::isRequired());
  }

  AppTestFolder _folder;
  ThemeGuard _guard;
  int _installs = 0;
  // Built with the fixture, before SetUp runs, so the pill has to pick up each state from later
  // changes and not from its construction.
  UpdatePill _pill{[this] { ++_installs; }};
};

// One update state with its progress, and what the pill must make of it. No row is tappable
// without being shown.
struct PillRow {
  const char* name;
  UpdateState state;
  double progress;
  bool shown;
  bool tappable;
};

// Adds only the parameter interface, because TestWithParam would bring in ::testing::Test a second
// time beside the one from UpdatePillTest.
class UpdatePillStateTest : public UpdatePillTest, public ::testing::WithParamInterface<PillRow> {};

TEST_P(UpdatePillStateTest, ShowsOnlyAnUpdateUnderWayAndTapsOnlyWhenReady) {
  const PillRow& row = GetParam();
  AppUpdate::setStateForTesting(row.state, row.progress);
  EXPECT_EQ(_pill.isShown(), row.shown);
  EXPECT_EQ(!_pill.isHidden(), row.shown);
  EXPECT_EQ(_pill.sizeHint().isEmpty(), !row.shown) << "no room when nothing shows";
  EXPECT_EQ(_pill.isTappable(), row.tappable);
  EXPECT_EQ(_pill.cursor().shape(), row.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The pill takes the size it asks for, so the click falls inside it when it shows. Rows that
  // must not react get the same click and have to leave the counter at 0.
  _pill.resize(_pill.sizeHint());
  QTest::mouseClick(&_pill, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_EQ(_installs, row.tappable ? 1 : 0);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(States, UpdatePillStateTest,
                         ::testing::Values(PillRow{"none", UpdateState::none, 0, false, false},
                                           PillRow{"available", UpdateState::available, 0, false, false},
                                           PillRow{"failed", UpdateState::failed, 0, false, false},
                                           PillRow{"downloading", UpdateState::downloading, 0.416, true,
                                                   false},
                                           PillRow{"ready", UpdateState::ready, 1, true, true},
                                           PillRow{"installing", UpdateState::installing, 0.5, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdatePillTest, TheTextsOfEachStateWithThePercentageRounded) {
  // 41.6 % rounds to 42, where cutting off would give 41; 99.5 % below already reads 100 while the
  // download still runs.
  AppUpdate::setStateForTesting(UpdateState::downloading, 0.416);
  EXPECT_EQ(_pill.text(), L10n::updateDownloading(42));
  AppUpdate::setStateForTesting(UpdateState::downloading, 0.995);
  EXPECT_EQ(_pill.text(), L10n::updateDownloading(100));
  AppUpdate::setStateForTesting(UpdateState::ready, 1);
  EXPECT_EQ(_pill.text(), L10n::updateReady() + QStringLiteral(" · ") + L10n::updateRestart());
  AppUpdate::setStateForTesting(UpdateState::installing, 1);
  EXPECT_EQ(_pill.text(), L10n::updateInstalling());
}

TEST_F(UpdatePillTest, ARequiredUpdateShowsNoPillEvenWhenReady) {
  requireUpdate();
  AppUpdate::setStateForTesting(UpdateState::ready, 1);
  EXPECT_FALSE(_pill.isShown());
  // The click is sent to the hidden pill all the same, to show that it does not install either.
  QTest::mouseClick(&_pill, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(_installs, 0);
}

}  // namespace
}  // namespace zelmor::testing
