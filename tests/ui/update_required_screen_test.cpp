/*
 * Checks what the required-update screen shows and does while the updater changes state, while the
 * remote configuration changes, and while the real updater talks to a separate demo-world process.
 * Most tests write an offer into the preference store, make RemoteConfig read it back, and then
 * push states into AppUpdate, which the screen has to follow. Configuration, strings, theme and
 * updater state belong to the whole process, so the fixture sets them up before each test and
 * resets stores afterwards. Time in animations comes from a manual clock; only the demo-world test
 * waits in real time.
 */
#include "ui/update_required_screen.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/update/app_update.h"
#include "l10n/strings.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/run_until.h"
#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "ui/fonts.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/mascot.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/text_button.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppTheme;
using zelmor::AppUpdate;
using zelmor::Preferences;
using zelmor::UpdateInfo;
using zelmor::UpdateRequiredScreen;
using zelmor::UpdateState;
using zelmor::testing::ManualClock;
using zelmor::testing::runUntil;
using zelmor::testing::ScopedEnv;
using zelmor::testing::TestWindow;
using zelmor::testing::ThemeGuard;
using Json = nlohmann::ordered_json;

// Takes the addresses the screen hands to the desktop's browser.
class UrlRecorder : public QObject {
  Q_OBJECT

public:
  // Qt finds the slot by its name at run time, so `open` must stay a slot of a Q_OBJECT class, and
  // the .moc include at the end of the file must stay too. Handlers are kept per scheme, hence one
  // call for each.
  UrlRecorder() {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
  }
  // The handlers are process-wide, so they are given back before a later test could have its links
  // land here.
  ~UrlRecorder() override {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

  QList<QUrl> opened;

public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// TearDown runs while the members still live, so it can use the clock. The members then go in
// reverse order: the guard resets the theme and the preferences first, and the directory is
// removed last.
class UpdateRequiredScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Fonts::install();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // directory.
    ASSERT_TRUE(_dir.isValid());
    zelmor::testing::resetAppStores();
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    // Build 250 lies below the minBuild of 260 in requiredOffer(), which makes that offer a
    // required one, and just below the 251 passed to the demo world.
    zelmor::AppInfo::load(QStringLiteral("2.5.0"), 250);
    QCoro::waitFor(zelmor::Strings::load(QStringLiteral("en")));
    ThemeGuard::use(AppTheme::Choice::light);
  }

  void TearDown() override {
    // Steps the manual clock until advanceToNext() returns false, before the stores are reset
    // under whatever still waits on it.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  // The remote configuration in force, as the cached copy of an earlier fetch.
  static void configure(const Json& config) {
    // The text has to be stored before RemoteConfig is reset and loaded, or load() would not find
    // it. A failed assertion leaves only configure(), so the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(Preferences::setText(QStringLiteral("remoteConfig"), QString::fromStdString(config.dump())));
    zelmor::RemoteConfig::resetForTesting();
    zelmor::RemoteConfig::load();
  }

  // The JSON library turns a braced list of pairs that start with a string into an object, so the
  // nested braces give {"update": {"windows": ...}}.
  static void offer(const Json& windows) { configure(Json{{"update", Json{{"windows", windows}}}}); }

  static Json requiredOffer() {
    return Json{{"latestBuild", 300},
                {"minBuild", 260},
                {"latestVersion", "3.0.0"},
                {"page", "https://zelmor.example/download"}};
  }

  // isVisibleTo() tells whether the widget would show if the screen did, so it also works in the
  // tests that never show the screen; isVisible() would be false there.
  static bool shows(const QWidget* widget, const QWidget& screen) { return widget->isVisibleTo(&screen); }

  // Must stay above _temp, whose initialiser takes a path from it.
  QTemporaryDir _dir;
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  ManualClock _clock;
  ThemeGuard _guard;
};

enum class Bar { none, value, indeterminate };

// What the screen must show in one updater state; `enabled` also decides whether a click has to
// reach the callback.
struct StateRow {
  UpdateState state;
  double progress;
  const char* label;
  bool enabled;
  Bar bar;
  bool failure;
};

// One screen lives through all the rows, so each row also proves that what the row before it
// showed is gone: the bar of `downloading` must be hidden again in `ready`.
TEST_F(UpdateRequiredScreenTest, FollowsEachStateOfTheUpdater) {
  offer(requiredOffer());
  ASSERT_TRUE(AppUpdate::isRequired());
  int updates = 0;
  TestWindow window(new UpdateRequiredScreen([&updates] { ++updates; }));
  // The window's layout has made the screen a child of the window, which therefore deletes it; the
  // test only looks it up.
  auto* screen = window.findChild<UpdateRequiredScreen*>();
  window.resize(800, 640);
  window.show();
  EXPECT_EQ(screen->mascot()->mood(), zelmor::MascotMood::worried);
  EXPECT_TRUE(screen->mascot()->isTappable());
  EXPECT_EQ(screen->mascot()->size(), QSize(96, 96));
  EXPECT_TRUE(shows(screen->versionLine(), *screen));
  EXPECT_EQ(screen->versionLine()->text().contains(QStringLiteral("Version 3.0.0 is available")), true);

  const StateRow rows[] = {
      {UpdateState::none, 0, "Update", true, Bar::none, false},
      {UpdateState::available, 0, "Update", true, Bar::none, false},
      {UpdateState::downloading, 0.5, "Downloading\u2026 50%", false, Bar::value, false},
      {UpdateState::ready, 1, "Restart to update", true, Bar::none, false},
      {UpdateState::installing, 1, "Installing\u2026", false, Bar::indeterminate, false},
      {UpdateState::failed, 0, "Update", true, Bar::none, true},
  };
  for (const StateRow& row : rows) {
    // No event loop runs between this call and the checks, so the screen has to be up to date when
    // the call returns.
    AppUpdate::setStateForTesting(row.state, row.progress);
    const std::string name = zelmor::updateStateName(row.state).toStdString();
    zelmor::FilledButton* button = screen->button();
    EXPECT_EQ(button->text(), QString::fromUtf8(row.label)) << name;
    EXPECT_EQ(button->isEnabled(), row.enabled) << name;
    EXPECT_GE(button->height(), 50) << name;
    EXPECT_EQ(shows(screen->progressBar(), *screen), row.bar != Bar::none) << name;
    if (row.bar == Bar::value) {
      EXPECT_EQ(screen->progressBar()->value(), row.progress) << name;
    }
    EXPECT_EQ(screen->progressBar()->isIndeterminate(), row.bar == Bar::indeterminate) << name;
    EXPECT_EQ(shows(screen->failureLine(), *screen), row.failure) << name;
    EXPECT_TRUE(shows(screen->siteLink(), *screen)) << name;

    // The count runs on over the rows, so each click is measured against the value just before it.
    // Four of the six rows are enabled, `ready` among them: its restart goes through the same
    // callback.
    const int before = updates;
    button->click();
    EXPECT_EQ(updates, before + (row.enabled ? 1 : 0)) << name;
  }

  // While installing the bar moves without a value, on the frame clock.
  AppUpdate::setStateForTesting(UpdateState::installing, 1);
  // An indeterminate bar has no value to compare, so a span that differs after 300 ms stands for
  // movement.
  const auto first = screen->progressBar()->span();
  _clock.advance(300ms);
  EXPECT_NE(screen->progressBar()->span(), first);
}

TEST_F(UpdateRequiredScreenTest, AGivenTitleBarLiesAtTheTopAboveTheContent) {
  offer(requiredOffer());
  // Made without a parent; the screen adopts it, as the parent check below shows, and so deletes
  // it.
  auto* titleBar = new QWidget;
  titleBar->setFixedHeight(40);
  TestWindow window(new UpdateRequiredScreen([] {}, titleBar));
  window.resize(600, 700);
  window.show();
  auto* screen = window.findChild<UpdateRequiredScreen*>();
  EXPECT_EQ(titleBar->parentWidget(), screen);
  EXPECT_EQ(titleBar->geometry(), QRect(0, 0, 600, 40));
  // The mascot's own position is relative to its direct parent, so its corner is mapped into the
  // screen's coordinates before it is compared with the title bar.
  const QRect mascot(screen->mascot()->mapTo(screen, QPoint()), screen->mascot()->size());
  EXPECT_GT(mascot.top(), 40);
  // QRect::center() rounds down for an even width: 96 pixels centred in 600 cover 252 to 347,
  // whose middle comes out as 299.
  EXPECT_EQ(mascot.center().x(), 300 - 1) << "centred";
  EXPECT_EQ(screen->button()->width(),
            UpdateRequiredScreen::columnWidth - 2 * UpdateRequiredScreen::columnMargin);
}

TEST_F(UpdateRequiredScreenTest, ThePercentageIsRoundedHalfUp) {
  // 0.125 and 0.375 are exact in binary, so they are true ties at 12.5 and 37.5. The first tells
  // rounding half up (13) from rounding half to even (12).
  const std::pair<double, int> rows[] = {{0.125, 13}, {0.375, 38}, {0.004, 0}, {0.005, 1},
                                         {0.994, 99}, {1.0, 100},  {0, 0}};
  for (const auto& [progress, percent] : rows)
    EXPECT_EQ(UpdateRequiredScreen::percent(progress), percent) << progress;
  offer(requiredOffer());
  UpdateRequiredScreen screen([] {});
  AppUpdate::setStateForTesting(UpdateState::downloading, 0.125);
  EXPECT_EQ(screen.button()->text(), QStringLiteral("Downloading\u2026 13%"));
  AppUpdate::setStateForTesting(UpdateState::downloading, 0.375);
  EXPECT_EQ(screen.button()->text(), QStringLiteral("Downloading\u2026 38%"));
}

TEST_F(UpdateRequiredScreenTest, WithoutAnOfferThereIsNoVersionLineNoLinkAndTheButtonUpdates) {
  offer(requiredOffer());
  UpdateRequiredScreen screen([] {});
  // Makes sure that the link was there before, so that its absence below comes from the changed
  // configuration.
  ASSERT_TRUE(shows(screen.siteLink(), screen));
  // The configuration loses its update section while the screen shows.
  configure(Json{{"flags", Json::object()}});
  // Set after the new configuration is loaded, so a screen that rereads the offer on a state
  // change finds it gone.
  AppUpdate::setStateForTesting(UpdateState::none);
  EXPECT_FALSE(shows(screen.versionLine(), screen));
  EXPECT_FALSE(shows(screen.siteLink(), screen));
  EXPECT_FALSE(shows(screen.progressBar(), screen));
  EXPECT_EQ(screen.button()->text(), QStringLiteral("Update"));
  EXPECT_TRUE(screen.button()->isEnabled());

  // An offer without a version shows no version line.
  Json versionless = requiredOffer();
  versionless["latestVersion"] = "";
  offer(versionless);
  AppUpdate::setStateForTesting(UpdateState::available);
  EXPECT_FALSE(shows(screen.versionLine(), screen));
}

struct LinkRow {
  const char* name;
  Json page;  // null: absent
  Json url;
  const char* opened;  // nullptr: no link
};

TEST_F(UpdateRequiredScreenTest, TheLinkOpensThePageElseTheUrlWhenItIsAWebAddress) {
  UrlRecorder browser;
  const LinkRow rows[] = {
      {"page first", "https://zelmor.example/page", "https://cdn.zelmor.example/setup.exe",
       "https://zelmor.example/page"},
      {"no page", nullptr, "https://cdn.zelmor.example/setup.exe", "https://cdn.zelmor.example/setup.exe"},
      {"plain http", "http://zelmor.example/page", nullptr, "http://zelmor.example/page"},
      {"page not on the web", "javascript:alert(1)", "https://cdn.zelmor.example/setup.exe",
       "https://cdn.zelmor.example/setup.exe"},
      {"file page", "file:///etc/passwd", nullptr, nullptr},
      {"relative", "/download", "setup.exe", nullptr},
      {"no host", "https://", nullptr, nullptr},
      {"page of another type", 42, nullptr, nullptr},
      {"neither", nullptr, nullptr, nullptr},
  };
  for (const LinkRow& row : rows) {
    Json windows{{"latestBuild", 300}, {"minBuild", 260}, {"latestVersion", "3.0.0"}};
    // A null in the row leaves the key out altogether instead of writing a JSON null.
    if (!row.page.is_null()) windows["page"] = row.page;
    if (!row.url.is_null()) windows["url"] = row.url;
    offer(windows);
    // Built anew for each row, after its offer is in force.
    UpdateRequiredScreen screen([] {});
    EXPECT_EQ(shows(screen.siteLink(), screen), row.opened != nullptr) << row.name;
    if (!row.opened) {
      EXPECT_EQ(UpdateRequiredScreen::siteUrl(AppUpdate::info()), std::nullopt) << row.name;
      continue;
    }
    EXPECT_EQ(screen.siteLink()->text(), QStringLiteral("Download from our website"));
    // The recorder serves all the rows; once it is emptied, the comparison below also proves that
    // one click opens exactly one address.
    browser.opened.clear();
    screen.siteLink()->click();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QString::fromUtf8(row.opened))}) << row.name;
  }
}

TEST_F(UpdateRequiredScreenTest, FollowsTheRealUpdaterAgainstTheDemoWorld) {
  zelmor::testing::DevWorldProcess world;
  // The world has to run before its configuration file is written, and AppConfig has to read that
  // file before the updater is asked to check.
  ASSERT_TRUE(world.start(_dir.filePath(QStringLiteral("world")),
                          {QStringLiteral("--update-build"), QStringLiteral("251")}));
  const QString config = _dir.filePath(QStringLiteral("zelmor.conf"));
  ASSERT_TRUE(world.writeAppConfig(config));
  zelmor::AppConfig::resetForTesting();
  zelmor::AppConfig::load(config);
  zelmor::ConfigApi::resetForTesting();
  zelmor::RemoteConfig::resetForTesting();
  zelmor::RemoteConfig::load();
  AppUpdate::load();

  UpdateRequiredScreen screen([] {});
  QStringList labels;
  // Connected before the check starts, so that no label is missed. Qt calls slots in the order of
  // their connection, so a slot the screen connected to this signal while it was built has already
  // run.
  QObject::connect(&AppUpdate::changed(), &zelmor::ChangeCounter::valueChanged, &screen,
                   [&] { labels.append(screen.button()->text()); });
  bool done = false;
  // The coroutine reaches `done` through the lambda object, not through a copy of its own, so the
  // lambda is kept in a variable that outlives the coroutine.
  auto check = [&done]() -> QCoro::Task<> {
    // The refresh is awaited first, so that the check works on the offer just fetched.
    co_await zelmor::RemoteConfig::refresh({.force = true});
    co_await AppUpdate::check();
    done = true;
  };
  auto task = check();
  ASSERT_TRUE(runUntil([&done] { return done; }));
  EXPECT_EQ(AppUpdate::state(), UpdateState::ready);
  // The final state cannot show that the download was ever displayed; the recorded labels can.
  EXPECT_TRUE(labels.contains(QStringLiteral("Downloading\u2026 0%")))
      << labels.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(screen.button()->text(), QStringLiteral("Restart to update"));
  EXPECT_TRUE(screen.button()->isEnabled());
  EXPECT_EQ(screen.versionLine()->isVisibleTo(&screen), true);

  // The installer's start fails: the screen offers the update again with the failure line.
  AppUpdate::setStarterForTesting([](const QString&, const QStringList&) { return false; });
  // The replaced starter launches nothing; its false has to come back as the result of install()
  // and as the failed state.
  EXPECT_FALSE(AppUpdate::install());
  EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  EXPECT_EQ(screen.button()->text(), QStringLiteral("Update"));
  EXPECT_TRUE(screen.failureLine()->isVisibleTo(&screen));
  EXPECT_TRUE(world.stop());
}

}  // namespace

#include "update_required_screen_test.moc"
