/*
 * Runs AppStartup::run with fake loaders beside two of the real ones and checks the order of work,
 * the failure path and the first lines of the log. held() makes a loader that waits on a
 * Completion in _slots, so a test can stop start-up half way and look at it. Those loaders write
 * to _events, which gives the order to assert on, while the log and the preferences are read back
 * from disk or store afterwards. The last test needs no fixture, since it inspects the loader list
 * and runs nothing.
 */
#include "core/app_startup.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "core/runtime/completion.h"
#include "tests/support/app_stores.h"
#include "tests/support/core_command_environment.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::AppLog;
using zelmor::AppStartup;
using zelmor::Completion;
using zelmor::Preferences;
using zelmor::StartupFailed;
using zelmor::StartupLoader;
using zelmor::testing::TaskProbe;

QStringList texts(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items)
    list << QString::fromUtf8(item);
  return list;
}

class AppStartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    zelmor::testing::resetAppStores();
  }
  void TearDown() override { zelmor::testing::resetAppStores(); }

  // A loader that notes its start and finishes when the test completes its slot.
  StartupLoader held(const char* text) {
    const QString name = QString::fromUtf8(text);
    // The test and the loader share the slot. Calls in a braced list are evaluated from left to
    // right, so _slots[0] belongs to the first held() written there.
    auto slot = Completion<>::make();
    _slots.push_back(slot);
    // The captures live in the closure and not in the coroutine frame, so the loader has to
    // outlive its task.
    return {name, [this, name, slot]() -> QCoro::Task<> {
              _events << QStringLiteral("start ") + name;
              co_await zelmor::wait(slot);
              _events << QStringLiteral("done ") + name;
            }};
  }

  // The fakes after the two stores the header and the launch note read.
  static std::vector<StartupLoader> withStores(std::vector<StartupLoader> fakes) {
    std::vector<StartupLoader> loaders = AppStartup::coreLoaders();
    // Matches by name: a loader that is no longer called AppInfo or Funnel would drop out here
    // without an error. The two kept stay in their relative order.
    loaders.erase(std::remove_if(loaders.begin(), loaders.end(),
                                 [](const StartupLoader& loader) {
                                   return loader.name != QStringLiteral("AppInfo") &&
                                          loader.name != QStringLiteral("Funnel");
                                 }),
                  loaders.end());
    for (StartupLoader& fake : fakes)
      loaders.push_back(std::move(fake));
    return loaders;
  }

  QString log() const {
    QFile file(AppLog::path());
    // The marker makes a log that was never written show up as such in a failed text comparison.
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
  }

  QTemporaryDir _dir;
  // Declared after _dir because its initialiser reads the folder's path.
  zelmor::testing::ScopedCoreCommandEnvironment _environment{_dir.path()};
  std::vector<std::shared_ptr<Completion<>>> _slots;
  QStringList _events;
};

TEST_F(AppStartupTest, StartsEveryLoaderBeforeAnyCompletesThenOpensTheLogAndNotesTheLaunch) {
  TaskProbe<> startup(
      AppStartup::run({QStringLiteral("--tray")}, withStores({held("one"), held("two"), held("three")})));
  // No slot is complete yet, so a run that awaited the loaders one by one would show only "start
  // one" here.
  EXPECT_EQ(_events, (texts({"start one", "start two", "start three"})));
  EXPECT_FALSE(AppLog::isOn());

  // Completed as third, first, second: start-up has to wait for all of them, whatever the order.
  // With two of three done it is still pending.
  _slots[2]->complete();
  _slots[0]->complete();
  EXPECT_FALSE(startup.done());
  _slots[1]->complete();
  ASSERT_TRUE(startup.done());
  EXPECT_FALSE(startup.failed());

  const QString text = log();
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  // Only the header line counts. Without a line break indexOf gives -1, and left(-1) is the whole
  // text.
  EXPECT_TRUE(text.left(end).endsWith(QStringLiteral(", args [--tray], release"))) << text.toStdString();
  EXPECT_TRUE(text.left(end).contains(QStringLiteral("[app] ════ START Zelmor ")));
  // The launch was noted: the version it ran is remembered.
  EXPECT_TRUE(Preferences::textValue(QStringLiteral("whatsNew.lastVersion")).has_value());
}

TEST_F(AppStartupTest, AThrowingLoaderFailsStartUpOnlyAfterTheOthersFinished) {
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception is kept
  // in the task and comes out when that is awaited.
  StartupLoader throwsInTask{QStringLiteral("Broken"), []() -> QCoro::Task<> {
                               throw std::runtime_error("cached value undecodable");
                               co_return;
                             }};
  // With no co_ keyword this is a plain function: it throws during the call itself, before there
  // is a task to await.
  StartupLoader throwsAtOnce{QStringLiteral("NoTask"),
                             []() -> QCoro::Task<> { throw std::runtime_error("no handler"); }};
  TaskProbe<> startup(
      AppStartup::run({}, withStores({held("first"), throwsInTask, throwsAtOnce, held("last")})));
  // "last" comes after both broken loaders and was started all the same.
  EXPECT_EQ(_events, (texts({"start first", "start last"})));
  _slots[0]->complete();
  EXPECT_FALSE(startup.done());
  _slots[1]->complete();
  ASSERT_TRUE(startup.failed());
  EXPECT_THROW(std::rethrow_exception(startup.error()), StartupFailed);
  EXPECT_EQ(_events, (texts({"start first", "start last", "done first", "done last"})));

  // The log is opened on the failure path too, otherwise the reason would not be on disk.
  const QString text = log();
  EXPECT_TRUE(text.contains(QStringLiteral("[app] ERROR start-up failed: Broken: cached value undecodable")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("no handler")));  // the first failure is the one reported
  // A failed start is not noted as a launch, so no last version is remembered.
  EXPECT_FALSE(Preferences::textValue(QStringLiteral("whatsNew.lastVersion")).has_value());
}

TEST_F(AppStartupTest, LinesLoggedBeforeTheLogOpensFollowItsHeader) {
  StartupLoader chatty{QStringLiteral("Chatty"), []() -> QCoro::Task<> {
                         // Written while the log is still closed, so the line has to be held back
                         // until the header is in the file.
                         qDebug().noquote() << "[SecureStore] keyring failed: locked";
                         co_return;
                       }};
  TaskProbe<> startup(AppStartup::run({QStringLiteral("-a"), QStringLiteral("b")}, withStores({chatty})));
  ASSERT_TRUE(startup.done());
  const QStringList lines = log().split(QLatin1Char('\n'));
  // Fatal, because the next checks index the first two lines.
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", args [-a, b], release"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[print] [SecureStore] keyring failed: locked")))
      << lines[1].toStdString();
}

TEST(AppStartupLoaders, CoreLoadersStartInTheirOrderAndTheUiInsertsItsOwn) {
  std::vector<StartupLoader> loaders = AppStartup::coreLoaders();
  // The empty start functions are fine here, as no loader is run. A known name puts the new entry
  // right behind it; an unknown one, as in the next call, puts it at the end.
  AppStartup::insertAfter(loaders, QStringLiteral("AppLanguage"), {QStringLiteral("AppTheme"), {}});
  AppStartup::insertAfter(loaders, QStringLiteral("Missing"), {QStringLiteral("Tail"), {}});
  QStringList names;
  for (const StartupLoader& loader : loaders)
    names << loader.name;
  EXPECT_EQ(names, (texts({"AppInfo", "AppLanguage", "AppTheme", "AwgIdentity", "DeviceIdentity", "Funnel",
                           "ProtectionStats", "ProtocolSettings", "Region", "RemoteConfig", "ServerCatalog",
                           "ServerShortlist", "AppUpdate", "DesktopSettings", "SplitTunneling", "Tail"})));
}

}  // namespace
