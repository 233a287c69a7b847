/*
 * Runs the log export end to end on virtual time, with fake commands, a fake keyring, an optional
 * fake pipe service and folders redirected through environment variables in place of the machine's
 * own. An export is a coroutine: drive() holds it in a probe while spin() alternates real
 * thread-pool and event-loop work with jumps of the manual clock, so a 40-second time-out costs no
 * real waiting. The finished zip is then read back and compared entry by entry. SetUp installs the
 * fakes in process-wide places, so TearDown has to fire leftover timers and undo the installs
 * before the fixture's members die.
 */
#include "core/diagnostics/log_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <nlohmann/json.hpp>

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/device/device_identity.h"
#include "core/device/secure_store.h"
#include "core/diagnostics/file_manager.h"
#include "core/diagnostics/support_service.h"
#include "core/platform/preferences.h"
#include "tests/core/app_test_folder.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/device/fake_secure_backend.h"
#include "tests/core/diagnostics/zip_entries.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using namespace std::chrono_literals;
using zelmor::CommandOutput;
using zelmor::ControllerFacts;
using zelmor::LogBundle;
using zelmor::Preferences;
using zelmor::testing::FakePipeServer;
using zelmor::testing::ScopedEnv;
using zelmor::testing::TaskProbe;

// Commands on virtual time: each answers at once with its scripted output; "journalctl" hangs
// until its time-out, and "sc" is missing, as on this machine's kind.
class FakeCommands : public zelmor::CommandRunner {
public:
  // The parameters are taken by value, so they live in the coroutine's frame and are still valid
  // after the wait in the "journalctl" branch.
  QCoro::Task<CommandOutput> run(QString program, QStringList arguments,
                                 std::chrono::milliseconds timeout) override {
    calls.append(QStringList{program} + arguments);
    CommandOutput output;
    if (program == QStringLiteral("sc")) {
      // Only the error is set; the output stays empty, and the bundle prints the command's header,
      // an empty line and "FAILED: " with this text.
      output.error = QStringLiteral("sc: program not found");
    } else if (program == QStringLiteral("journalctl")) {
      // Suspends on the manual clock, so this command ends only when spin() moves virtual time up
      // to the time-out.
      co_await zelmor::delay(timeout);
      // Whole seconds by integer division: a time-out of 40000 ms reads "40 s", and anything below
      // 1000 ms would read "0 s".
      output.error = QStringLiteral("timed out after %1 s, killed").arg(timeout.count() / 1000);
    } else {
      // Echoes the command line, so an entry of the bundle proves which arguments arrived: "ip"
      // with "route show table all" gives "ip says route show table all".
      output.out = (program + QStringLiteral(" says ") + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n'))
                       .toUtf8();
      // One command also writes to its error stream, which gives the adapters entry an "[stderr]"
      // part to check.
      if (program == QStringLiteral("resolvectl")) output.err = "no resolver";
      output.out += planted;
    }
    co_return output;
  }

  QList<QStringList> calls;
  QByteArray planted;  // added to every output
};

using Zip = zelmor::testing::ZipEntries;

Zip readZip(const QString& path) {
  return Zip::read(path);
}

// The mask keeps the permission bits and drops the file type, so a regular file open to its owner
// alone gives 0600. A path that cannot be examined gives 0, which no test expects.
unsigned modeOf(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

// The order matters: the first test appends these names to its expected list as they stand, so a
// rotated ".1" file has to come before its current one, as in the zip.
const QStringList serviceLogs{QStringLiteral("tunnel.log.1"), QStringLiteral("tunnel.log"),
                              QStringLiteral("xray.log.1"), QStringLiteral("xray.log"),
                              QStringLiteral("crash.log")};

class LogBundleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(_dir.isValid());
    // The three-part version is shown shortened: the README and the app state both print "2.5
    // (250)".
    AppInfo::load(QStringLiteral("2.5.0"), 250);
    // The "temp" folder is not made here, since exports go there only when both the desktop and
    // the downloads folder are missing.
    for (const char* folder : {"desktop", "downloads", "programdata/Zelmor"})
      ASSERT_TRUE(QDir().mkpath(_dir.filePath(QLatin1String(folder))));
    // The fixture keeps its own pointer to the runner, so a test can still change the planted text
    // after the install.
    LogBundle::setCommandRunnerForTesting(_commands);
    // The hook captures the fixture and records the path in _shown, so it must not be called once
    // the test object is gone.
    zelmor::FileManager::setShowForTesting([this](const QString& path) { _shown << path; });
    zelmor::SecureStore::setBackendForTesting(_keyring);
  }

  void TearDown() override {
    // Fires every timer still pending, so no coroutine stays suspended on a clock that dies with
    // the fixture. This comes before the resets because the resumed code may still use the fakes.
    while (_clock.advanceToNext()) {
    }
    LogBundle::resetForTesting();
    zelmor::testing::resetAppStores();  // closes the pipe client's connection first
    _service.reset();
  }

  // Called only by tests that want a live service; without it nothing listens at the pipe path,
  // and the diag entry says that the service did not answer. The path must equal the one given to
  // ZELMOR_PIPE below.
  void serve(FakePipeServer::Handler handler) {
    _service.emplace(_dir.filePath(QStringLiteral("pipe")).toStdString(), std::move(handler));
  }

  using AppInfo = zelmor::AppInfo;

  // Runs the task to its end: work on other threads and the event loop first, then virtual time.
  void spin(const std::function<bool()>& done) {
    // The limit on rounds turns a stuck task into a failed check instead of an endless run. spin()
    // itself reports nothing, so the caller has to test done() afterwards.
    for (int round = 0; round < 100'000 && !done(); ++round) {
      // Blocks until the pool is idle, so results that the workers post to this thread are queued
      // before the events are processed.
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      // The workers' results, even when the pass above served a timer or a socket first.
      QCoreApplication::sendPostedEvents();
      // Asked again before the clock moves: a jump after the task has ended would fire unrelated
      // timers and falsify the elapsed time that the first test checks.
      if (done()) break;
      // The events just handled may have started new workers. They take no virtual time, so they
      // get another round before a timer may overtake them.
      if (QThreadPool::globalInstance()->activeThreadCount() > 0) continue;
      // Without a pending timer, progress can only come from real input such as the pipe's socket,
      // so the event loop is served for a short while instead.
      if (!_clock.advanceToNext()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
  }

  // Runs a task to its end and returns its value. The checks are EXPECT and not ASSERT because
  // ASSERT needs a function returning void. A task that fails or never ends yields T{}, which for
  // an export looks like a refusal, so the two checks are what tells them apart. T must be
  // default-constructible.
  template <typename T>
  T drive(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    spin([&probe] { return probe.done(); });
    EXPECT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    return probe.value().value_or(T{});
  }

  // Loads the device identity from the fake keyring, as start-up does.
  void loadIdentity() {
    TaskProbe<> loading(zelmor::DeviceIdentity::load());
    // drive() needs a task with a value, so a small coroutine polls the load every virtual
    // millisecond and returns true. Its closure is a temporary that lives until the end of this
    // statement, as long as drive() runs; storing the task for later would leave it reading a dead
    // closure. The polling moves the clock, so tests that load the identity should not rely on the
    // exact start time.
    drive([&]() -> QCoro::Task<bool> {
      while (!loading.done())
        co_await zelmor::delay(1ms);
      co_return true;
    }());
  }

  // Null means that no file was made: another export was running, or the file could not be
  // written.
  std::optional<QString> exportNow(ControllerFacts facts = {}) {
    return drive(LogBundle::exportFacts(std::move(facts)));
  }

  // The folder must exist already. A failed ASSERT leaves only this helper, and the test goes on.
  // The file is flushed and closed when it goes out of scope.
  void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  // Puts all the service's logs on disk, each with its own name in the text, so that a mix-up of
  // entries shows. The extra bytes follow that first line.
  void writeServiceLogs(const QByteArray& extra = {}) {
    for (const QString& name : serviceLogs)
      writeFile(_dir.filePath(QStringLiteral("programdata/Zelmor/") + name),
                "service says " + name.toUtf8() + "\n" + extra);
  }

  // Declared first and so destroyed last, after everything that might still wait on it. The time
  // is local because the archive's name uses local time: 12:00:05 becomes "120005".
  zelmor::testing::ManualClock _clock{QDateTime(QDate(2026, 3, 4), QTime(12, 0, 5), Qt::LocalTime)};
  zelmor::testing::AppTestFolder _dir;
  // Members are initialised in the order of declaration, so _dir has to stand above the variables
  // whose values are built from it.
  ScopedEnv _desktop{"DESKTOP", _dir.filePath(QStringLiteral("desktop")).toUtf8()};
  ScopedEnv _downloads{"DOWNLOADS", _dir.filePath(QStringLiteral("downloads")).toUtf8()};
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  ScopedEnv _programData{"ProgramData", _dir.filePath(QStringLiteral("programdata")).toUtf8()};
  ScopedEnv _pipe{"ZELMOR_PIPE", _dir.filePath(QStringLiteral("pipe")).toUtf8()};
  // Shared pointers, because the code under test holds these fakes as well while the tests script
  // them.
  std::shared_ptr<FakeCommands> _commands = std::make_shared<FakeCommands>();
  std::shared_ptr<zelmor::testing::FakeSecureBackend> _keyring =
      std::make_shared<zelmor::testing::FakeSecureBackend>();
  QStringList _shown;
  std::optional<FakePipeServer> _service;
};

TEST_F(LogBundleTest, TheBundleHoldsTheEntriesInOrderAndIsTheUsersAlone) {
  // No service is running in this test, so the logs must come from disk.
  writeServiceLogs();
  const std::optional<QString> path = exportNow();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, _dir.filePath(QStringLiteral("desktop/Zelmor-logs-20260304-120005.zip")));
  // Logs can tell a lot about a user, so neither group nor others may read the archive.
  EXPECT_EQ(modeOf(*path), 0600u);
  // Shown exactly once, under the same path that the export returned.
  EXPECT_EQ(_shown, QStringList{*path});

  const Zip zip = readZip(*path);
  EXPECT_TRUE(zip.allDeflated);
  QStringList expected{QStringLiteral("README.txt"), QStringLiteral("app-state.txt"),
                       QStringLiteral("settings.txt"), QStringLiteral("app/app.log"),
                       QStringLiteral("service/diag.txt")};
  // The order of entries is part of the check: the service's logs follow its diag text and precede
  // the system commands.
  for (const QString& name : serviceLogs)
    expected << QStringLiteral("service/") + name;
  expected << QStringLiteral("windows/ipconfig.txt") << QStringLiteral("windows/route-print.txt")
           << QStringLiteral("windows/service.txt") << QStringLiteral("windows/adapters.txt")
           << QStringLiteral("windows/events.txt");
  EXPECT_EQ(zip.names(), expected);

  const QString readme = QString::fromUtf8(zip.entry(QStringLiteral("README.txt")));
  EXPECT_TRUE(readme.startsWith(
      QStringLiteral("Zelmor VPN for Windows \u2014 logs\nExported 2026-03-04T12:00:05.000, "
                     "Zelmor 2.5 (250).\n\napp-state.txt        what the app knows now")));
  EXPECT_TRUE(readme.endsWith(QStringLiteral("\n\nNo VPN keys, passwords, API token or e-mail inside.\n")));

  EXPECT_EQ(zip.entry(QStringLiteral("service/diag.txt")),
            "The service did not answer (not installed, stopped, or crashed).");
  EXPECT_EQ(zip.entry(QStringLiteral("service/crash.log")), "service says crash.log\n");
  EXPECT_EQ(zip.entry(QStringLiteral("windows/ipconfig.txt")),
            "> ip -details address show\nip says -details address show\n");
  // Commands in one entry are joined by a single line break. The first output ends with its own,
  // so an empty line appears between the two.
  EXPECT_EQ(zip.entry(QStringLiteral("windows/route-print.txt")),
            "> ip route show table all\nip says route show table all\n\n"
            "> ip -6 route show table all\nip says -6 route show table all\n");
  // An empty output still has a line break before "FAILED:", which leaves an empty line under each
  // header. The failure text ends without one, so the next header follows directly.
  EXPECT_EQ(zip.entry(QStringLiteral("windows/service.txt")),
            "> sc query ZelmorTunnel\n\nFAILED: sc: program not found\n"
            "> sc qc ZelmorTunnel\n\nFAILED: sc: program not found\n"
            "> sc qfailure ZelmorTunnel\n\nFAILED: sc: program not found");
  // The error stream comes after the output under its own mark.
  EXPECT_EQ(zip.entry(QStringLiteral("windows/adapters.txt")),
            "> ip -statistics -details link show\nip says -statistics -details link show\n\n"
            "> resolvectl status\nresolvectl says status\n\n[stderr] no resolver");
  // The hung command gives its header and the failure at its time-out, and the bundle is written.
  EXPECT_EQ(zip.entry(QStringLiteral("windows/events.txt")),
            "> journalctl --no-pager --since=-3d --grep=zelmor|brenvik --case-sensitive=false --lines=200\n"
            "\nFAILED: timed out after 40 s, killed");
  // The hung command is the only thing that spends virtual time; any other total would mean a
  // stray timer or a clock moved too far.
  EXPECT_EQ(_clock.elapsed(), 40s);

  const QStringList logs = zelmor::testing::appLogLines(QStringLiteral("logs"));
  ASSERT_EQ(logs.size(), 2);
  EXPECT_EQ(logs[0], QStringLiteral("export started"));
  // The text after the bracket is left open.
  EXPECT_TRUE(logs[1].startsWith(QStringLiteral("export saved: ") + *path + QStringLiteral(" (")));
}

TEST_F(LogBundleTest, TheAppStateListsTheControllerAndMasksTheInstallId) {
  // The keyring has to be filled before the identity is loaded from it.
  _keyring->values[QStringLiteral("device.installId")] =
      QStringLiteral("11111111-2222-4333-8444-555555555555");
  loadIdentity();
  // Without a known id the masking below would prove nothing.
  ASSERT_TRUE(zelmor::DeviceIdentity::knownInstallId());
  ControllerFacts facts;
  facts.status.state = zelmor::TunnelState::connected;
  facts.busy = true;
  facts.lastFailure = QStringLiteral("unreachable");
  const QString text = drive(LogBundle::appState(facts));
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Labels are padded to 25 characters: "install id" has 10, so 15 spaces follow.
  EXPECT_TRUE(lines.contains(QStringLiteral("install id               (masked)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("tunnel                   connected error=null since=null")));
  EXPECT_TRUE(lines.contains(QStringLiteral("busy                     true")));
  EXPECT_TRUE(lines.contains(QStringLiteral("last failure             unreachable")));
  // A fact that is not set still gets its line, with "null", so a reader can tell "unknown" from
  // "left out".
  EXPECT_TRUE(lines.contains(QStringLiteral("server in use            null")));
  EXPECT_TRUE(lines.contains(QStringLiteral("service version          null")));
  EXPECT_TRUE(lines.contains(QStringLiteral("update                   none required=false available=false")));
  EXPECT_TRUE(lines.contains(QStringLiteral("servers (0):")));
  EXPECT_TRUE(lines.contains(QStringLiteral("app network interfaces:")));
  // Searches for the first two groups rather than the whole id, so a shortened id would be caught
  // as well.
  EXPECT_FALSE(text.contains(QStringLiteral("11111111-2222")));
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("app                      2.5 (250) release")));
}

TEST_F(LogBundleTest, SettingsAreSortedMaskedByNameAndCut) {
  // The keys are stored out of order, so the sorted result cannot come from the order of
  // insertion.
  Preferences::setText(QStringLiteral("support.email"), QStringLiteral("a@b.de"));
  Preferences::setText(QStringLiteral("appLanguage.override"), QStringLiteral("de"));
  // The value looks like nothing secret and the key is in mixed case, so the masking has to come
  // from the name, whatever its case.
  Preferences::setText(QStringLiteral("promo.ReferralCODE"), QStringLiteral("XYZ"));
  Preferences::setText(QStringLiteral("servers.cache.at"), QStringLiteral("[...]"));
  // The three lengths surround the limit of 4000 characters: 4000 stays whole, while 4001 and 9000
  // are cut to 4000 and get an ellipsis with the full length.
  Preferences::setText(QStringLiteral("long.9000"), QString(9000, QLatin1Char('x')));
  Preferences::setText(QStringLiteral("long.4000"), QString(4000, QLatin1Char('y')));
  Preferences::setText(QStringLiteral("long.4001"), QString(4001, QLatin1Char('z')));
  Preferences::setBool(QStringLiteral("privacyAnswered"), true);
  // Skipping empty parts drops the piece after the final line break.
  const QStringList lines = LogBundle::settings().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("appLanguage.override = de"),
                       QStringLiteral("long.4000 = ") + QString(4000, QLatin1Char('y')),
                       QStringLiteral("long.4001 = ") + QString(4000, QLatin1Char('z')) +
                           QStringLiteral("\u2026 (4001 chars)"),
                       QStringLiteral("long.9000 = ") + QString(4000, QLatin1Char('x')) +
                           QStringLiteral("\u2026 (9000 chars)"),
                       QStringLiteral("privacyAnswered = true"),
                       QStringLiteral("promo.ReferralCODE = (masked)"),
                       QStringLiteral("servers.cache.at = (the server list: names in app-state.txt)"),
                       QStringLiteral("support.email = (masked)"),
                   }));
}

TEST_F(LogBundleTest, ASecretPlantedAnywhereShowsAsMasked) {
  // The values reach the app by different routes: the configuration file, the saved support
  // address and the keyring. Masking by value has to know them all.
  const QString token = QStringLiteral("tok-3f9a8b7c6d5e4f30");
  const QString analyticsKey = QStringLiteral("amp-key-0123456789");
  const QString email = QStringLiteral("planted@example.com");
  const QString secret = QStringLiteral("reg-secret-abcdef123456");
  const QString vless = QStringLiteral("5c8f0d4e-1111-4222-8333-444455556666");
  const QString installId = QStringLiteral("99999999-2222-4333-8444-555555555555");
  writeFile(_dir.filePath(QStringLiteral("zelmor.conf")),
            "api.accessToken = " + token.toUtf8() + "\nanalytics.apiKey = " + analyticsKey.toUtf8() + "\n");
  zelmor::AppConfig::load(_dir.filePath(QStringLiteral("zelmor.conf")));
  zelmor::SupportService::saveEmail(email);
  _keyring->values[QStringLiteral("device.installId")] = installId;
  // Both placeholders are filled in one call, so text inside the first value could not be taken
  // for the second placeholder.
  _keyring->values[QStringLiteral("device.registration")] =
      QStringLiteral(
          R"({"deviceId":"dev-1","secret":"%1","credentials":{"vless":{"uuid":"%2"},"hysteria2":{"password":"hy2-pass-778899"}}})")
          .arg(secret, vless);
  loadIdentity();
  // If the stored registration did not load, its secrets would be unknown to the app and the
  // checks below would fail for the wrong reason.
  ASSERT_TRUE(zelmor::DeviceIdentity::registration());

  const QStringList planted{
      token, analyticsKey, email, secret, vless, installId, QStringLiteral("hy2-pass-778899")};
  // The values are joined by spaces. If each is masked on its own the spaces survive, which gives
  // the "(masked) (masked)" expected below.
  const QByteArray all = planted.join(QLatin1Char(' ')).toUtf8();
  zelmor::AppLog::log(QStringLiteral("test"), QStringLiteral("a careless line: ") + QString::fromUtf8(all));
  // The key's name gives no cause for masking, so this setting tests masking by value alone.
  Preferences::setText(QStringLiteral("notes.harmless"), QString::fromUtf8(all));
  writeServiceLogs("leaked " + all + "\n");
  _commands->planted = all;
  const std::optional<QString> path = exportNow();
  ASSERT_TRUE(path);
  const Zip zip = readZip(*path);
  // Guards the loop below, which would pass without checking anything on an empty archive.
  ASSERT_GE(zip.entries.size(), 10u);
  for (const auto& [name, content] : zip.entries)
    for (const QString& secretText : planted)
      EXPECT_FALSE(content.contains(secretText.toUtf8()))
          << name.toStdString() << " holds " << secretText.toStdString();
  // The surrounding words must survive: this shows that the planted line reached the bundle and
  // was masked, not dropped.
  EXPECT_TRUE(zip.entry(QStringLiteral("app/app.log")).contains("a careless line: (masked) (masked)"));
  EXPECT_TRUE(zip.entry(QStringLiteral("settings.txt")).contains("notes.harmless = (masked) (masked)"));
  EXPECT_TRUE(zip.entry(QStringLiteral("service/tunnel.log")).contains("leaked (masked)"));
}

TEST_F(LogBundleTest, WithoutAnAppLogFolderThereAreNoAppEntries) {
  // Takes the log's folder away again; the export has to succeed all the same.
  zelmor::AppLog::resetForTesting();
  const std::optional<QString> path = exportNow();
  ASSERT_TRUE(path);
  for (const QString& name : readZip(*path).names())
    EXPECT_FALSE(name.startsWith(QStringLiteral("app/"))) << name.toStdString();
}

TEST_F(LogBundleTest, ServiceLogsComeFromDiskElseFromOneLogsRequest) {
  // Two on disk; the service answers "diag" and "logs" for the rest.
  writeFile(_dir.filePath(QStringLiteral("programdata/Zelmor/tunnel.log")), "from disk\n");
  writeFile(_dir.filePath(QStringLiteral("programdata/Zelmor/crash.log")), "crash from disk\n");
  serve([](const std::string& line) {
    const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    // The answer repeats the request's id, so the client can match the two.
    nlohmann::json answer{{"id", request.value("id", 0)}};
    const std::string method = request.value("method", "");
    if (method == "logs")
      answer["files"] = {{"tunnel.log", "from the pipe"}, {"xray.log", "engine from the pipe"}};
    else if (method == "diag")
      answer.update({{"version", "9.9"}, {"network", "eth0 up\n"}, {"tunnel", "none"}});
    else if (method == "version")
      answer["version"] = "9.9";
    return FakePipeServer::line(answer.dump());
  });
  const std::optional<QString> path = exportNow();
  ASSERT_TRUE(path);
  const Zip zip = readZip(*path);
  EXPECT_EQ(zip.entry(QStringLiteral("service/tunnel.log")), "from disk\n");
  EXPECT_EQ(zip.entry(QStringLiteral("service/xray.log")), "engine from the pipe");
  EXPECT_EQ(zip.entry(QStringLiteral("service/crash.log")), "crash from disk\n");
  // A log found neither on disk nor in the service's answer gets no entry at all, rather than an
  // empty one.
  EXPECT_FALSE(zip.names().contains(QStringLiteral("service/tunnel.log.1")));
  // The answer without its "network", indented, then the network's text.
  const QByteArray diag = zip.entry(QStringLiteral("service/diag.txt"));
  // The object's keys are sorted, so "id" comes first. Its number is left open because the client
  // chooses it.
  EXPECT_TRUE(diag.startsWith("{\n  \"id\": ")) << diag.toStdString();
  EXPECT_TRUE(diag.contains(",\n  \"tunnel\": \"none\",\n  \"version\": \"9.9\"\n}\n\neth0 up\n"))
      << diag.toStdString();
  EXPECT_FALSE(diag.contains("network"));
  std::size_t logRequests = 0;
  // Each match adds one. Three logs are missing on disk, yet a single request has to fetch them
  // all.
  for (const std::string& request : _service->requests())
    logRequests += request.find("\"logs\"") != std::string::npos;
  EXPECT_EQ(logRequests, 1u);
}

TEST_F(LogBundleTest, AllServiceLogsOnDiskNeedNoLogsRequest) {
  writeServiceLogs();
  // Every request gets an answer, with no files in it, so the export can finish whatever it asks.
  serve([](const std::string& line) {
    const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    return FakePipeServer::line(
        nlohmann::json{{"id", request.value("id", 0)}, {"files", nlohmann::json::object()}}.dump());
  });
  ASSERT_TRUE(exportNow());
  for (const std::string& request : _service->requests())
    EXPECT_EQ(request.find("\"logs\""), std::string::npos) << request;
}

TEST_F(LogBundleTest, TheTargetIsTheDesktopElseDownloadsElseTheTemporaryFolder) {
  struct Case {
    const char* name;
    bool desktop;
    bool downloads;
    const char* folder;
  };
  const Case cases[] = {
      {"both", true, true, "desktop"},
      {"no desktop", false, true, "downloads"},
      {"neither", false, false, "temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing, since SetUp and the cases before it leave folders behind.
    for (const char* folder : {"desktop", "downloads", "temp"})
      QDir(_dir.filePath(QLatin1String(folder))).removeRecursively();
    if (c.desktop) QDir().mkpath(_dir.filePath(QStringLiteral("desktop")));
    if (c.downloads) QDir().mkpath(_dir.filePath(QStringLiteral("downloads")));
    // In the last case none of the folders has been made by the test, and the path from TEMP is
    // still the result.
    EXPECT_EQ(LogBundle::targetFolder(), _dir.filePath(QLatin1String(c.folder)));
  }
}

TEST_F(LogBundleTest, ASecondExportDuringOneGetsNullAndWritesNothing) {
  // The task starts at this call and is left unfinished in its probe, so the next export meets one
  // under way.
  TaskProbe<std::optional<QString>> first(LogBundle::exportFacts({}));
  // Driving the second task also moves the first along, as both share the event loop and the
  // clock.
  const std::optional<QString> second = drive(LogBundle::exportFacts({}));
  EXPECT_FALSE(second);
  // The second task may end long before the first, which needs driving to its own end.
  spin([&first] { return first.done(); });
  // There are two layers: the probe's value says that the task returned, and the inner optional
  // says that it returned a path.
  ASSERT_TRUE(first.done() && first.value()->has_value());
  EXPECT_EQ(QDir(_dir.filePath(QStringLiteral("desktop"))).entryList(QDir::Files).size(), 1);
}

TEST_F(LogBundleTest, AFileThatCannotBeWrittenGivesNullAndTheNextExportWorks) {
  // A folder stands where the file would go.
  ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("desktop/Zelmor-logs-20260304-120005.zip"))));
  EXPECT_FALSE(exportNow());
  const QStringList logs = zelmor::testing::appLogLines(QStringLiteral("logs"));
  ASSERT_FALSE(logs.isEmpty());
  EXPECT_TRUE(logs.last().startsWith(QStringLiteral("ERROR cannot write "))) << logs.last().toStdString();
  // The failed export must have ended its claim, or this one would be refused as a second. The
  // folder is still in the way, but the hung command has moved the clock by 40 s, so the new name
  // ends in "120045".
  EXPECT_TRUE(exportNow());
}

}  // namespace
