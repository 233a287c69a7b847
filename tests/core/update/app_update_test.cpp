/*
 * Drives the updater through whole runs with a scripted HTTP client, a virtual clock and a fake
 * process starter, so timeouts pass without waiting and no installer is launched. A test scripts
 * the replies, puts an offer in force through RemoteConfig and loads the store; check() or
 * download() then fetches and verifies the file, and install() hands it to the starter. The
 * updater's state is static and shared, so restart() resets it between simulated runs while
 * preferences and files stay on disk. Results are read from the state, the sent requests, the log
 * lines and the file itself.
 */
#include "core/update/app_update.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "core/config/remote_config.h"
#include "tests/core/config/api_fixture.h"
#include "tests/support/app_log_lines.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppInfo;
using zelmor::AppUpdate;
using zelmor::Preferences;
using zelmor::RemoteConfig;
using zelmor::UpdateState;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::TaskProbe;

// Asked for the config after firstBase has failed; an offer that came from here leaves
// isOverHttps() false.
const QString plainBase = QStringLiteral("http://127.0.0.2:47080");
const QString downloads = QStringLiteral("https://dl.test");

// The file's mode bits (0 when it is missing).
unsigned modeOf(const QString& path) {
  // The mask drops the file type bits, so a regular file and a folder can both be compared with
  // plain values such as 0600 and 0700.
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

QString hexDigest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class AppUpdateTest : public zelmor::testing::ConfigApiFixture {
protected:
  void SetUp() override {
    ConfigApiFixture::SetUp();
    // The running build is 410, which every offer is measured against: 412 is newer, and a minimum
    // of 411 or 500 makes an update required.
    AppInfo::load(QStringLiteral("2.5.0"), 410);
    installHooks();
  }

  // Runs a task without a result on virtual time to its end.
  void settle(QCoro::Task<> task) {
    TaskProbe<> probe(std::move(task));
    // The loop also ends when no timer is left to advance to; a task that still waits then fails
    // the check below instead of hanging the test.
    while (!probe.done() && _clock.advanceToNext()) {
    }
    EXPECT_TRUE(probe.done());
  }

  void installHooks() {
    // Both hooks capture this fixture, so each test has to install its own before it uses the
    // updater.
    AppUpdate::setClientFactoryForTesting([this] { return _http->lease(); });
    AppUpdate::setStarterForTesting([this](const QString& program, const QStringList& arguments) {
      // The call is recorded before the throw, so _started counts failed attempts as well.
      _started.append(QStringList{program} + arguments);
      if (_startThrows) throw std::runtime_error("cannot start");
      return _startWorks;
    });
  }

  // The store as at the next start of the app, with the same preferences and files.
  void restart() {
    // The hooks go in again after the reset and before load(), so the store comes up with the
    // fakes in place.
    AppUpdate::resetForTesting();
    installHooks();
    AppUpdate::load();
  }

  // A case of a table: a fresh store and no installer yet; the log lines so far are skipped.
  void freshCase() {
    restart();
    // Without this, a verified installer from the previous case could be reused and the case would
    // pass without downloading.
    QDir(AppUpdate::folder()).removeRecursively();
    _started.clear();
    // The log keeps growing across cases, so updateLines() skips this many lines from the front.
    _linesSeen = zelmor::testing::appLogLines(QStringLiteral("print")).size();
  }

  // The offer of the given "windows" members, in force from the HTTPS base; then the store loads.
  void offer(const QByteArray& windows) {
    answer(R"({"update":{"windows":)" + windows + "}}");
    ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
    // An offer from plain HTTP is not downloaded from, so a test that expects a download would
    // fail later for a reason that is hard to see.
    ASSERT_TRUE(RemoteConfig::isOverHttps());
    AppUpdate::load();
  }

  // An offer of build 412 for `installer` from these sources (the first as "url").
  QByteArray offerOf(const QStringList& sources, bool withSize = true) const {
    // The digest is upper case here although hexDigest() gives lower case, so each verified
    // download also shows that letter case does not matter.
    QByteArray text =
        R"({"latestBuild":412,"minBuild":0,"sha256":")" + hexDigest(_installer).toUpper().toUtf8() + "\"";
    if (withSize) text += ",\"size\":" + QByteArray::number(_installer.size());
    if (!sources.isEmpty()) text += ",\"url\":\"" + sources.first().toUtf8() + "\"";
    // With one source this is empty and the text ends in "mirrors":[]. With bad and good, bad
    // becomes the url and good the only mirror, which fixes the order they are tried in.
    QStringList mirrors = sources.mid(1);
    for (QString& mirror : mirrors)
      mirror = QLatin1Char('"') + mirror + QLatin1Char('"');
    text += ",\"mirrors\":[" + mirrors.join(QLatin1Char(',')).toUtf8() + "]}";
    return text;
  }

  QString source(const char* path) const { return downloads + QLatin1Char('/') + QLatin1String(path); }
  // The 412 in the name is the build that offerOf() announces; the two must change together.
  QString target() const { return AppUpdate::folder() + QStringLiteral("/ZelmorSetup-412.exe"); }

  std::vector<QString> downloadUrls() const {
    std::vector<QString> urls;
    // Config requests are sent through the same client but are not streamed, so this filter leaves
    // the installer downloads, in the order they were sent.
    for (const auto& sent : _http->sent())
      if (sent.streamed) urls.push_back(sent.request.url);
    return urls;
  }

  QStringList updateLines() const {
    QStringList lines = zelmor::testing::appLogLines(QStringLiteral("print")).mid(_linesSeen);
    lines.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("[Update]")); });
    return lines;
  }

  // A missing file and an empty one both give empty bytes; comparing with the non-empty installer
  // fails for either.
  QByteArray fileContent(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Set while the fixture is constructed, so before SetUp() runs; _dir is inherited and therefore
  // already exists.
  zelmor::testing::ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  // 1000 + 4 = 1004 bytes, the number that the expected log lines and the declared content length
  // repeat.
  QByteArray _installer = QByteArray(1000, 'i') + "#end";
  // One entry for each start: the program first, then its arguments.
  QList<QStringList> _started;
  bool _startWorks = true;
  bool _startThrows = false;
  qsizetype _linesSeen = 0;
};

TEST_F(AppUpdateTest, AnUpdateAboveTheBuildIsAvailableAndOneAboveTheMinimumIsRequired) {
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
  offer(offerOf({source("a/setup.exe")}));
  // With auto-update off, check() stops at available for an optional update, so the download list
  // stays empty.
  AppUpdate::setAutoUpdate(false);
  EXPECT_FALSE(Preferences::boolValue(QStringLiteral("update.auto")).value_or(true));
  EXPECT_TRUE(AppUpdate::isAvailable());
  EXPECT_FALSE(AppUpdate::isRequired());
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::available);
  EXPECT_TRUE(downloadUrls().empty());

  // Required: it downloads with auto-update off.
  offer(offerOf({source("a/setup.exe")}).replace("\"minBuild\":0", "\"minBuild\":411"));
  // 411 is above the running build 410, and that overrides the preference, which is still off.
  EXPECT_TRUE(AppUpdate::isRequired());
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::ready);
  EXPECT_EQ(downloadUrls().size(), 1u);
}

TEST_F(AppUpdateTest, AnOfferWithOnlyAMinimumIsRequiredButNeverAvailable) {
  // There is no latestBuild, so nothing newer is on offer although the minimum 500 is above 410;
  // check() ends at none and leaves the url alone.
  offer(R"({"minBuild":500,"sha256":"00","url":"https://dl.test/a/setup.exe"})");
  EXPECT_FALSE(AppUpdate::isAvailable());
  EXPECT_TRUE(AppUpdate::isRequired());
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::none);
  EXPECT_TRUE(downloadUrls().empty());
}

TEST_F(AppUpdateTest, OnlyLowerCaseHttpsSourcesAreTriedAndTheVerifiedFileIsTheUsersAlone) {
  // 1004 bytes arrive as 300, 300, 300 and 104, one second apart, well within the 60 s allowed
  // between chunks.
  _http->script(downloads + QStringLiteral("/good"), {FakeHttpClient::chunked(200, _installer, 300, 1s)});
  offer(offerOf({QStringLiteral("http://dl.test/plain/setup.exe"),
                 QStringLiteral("HTTPS://dl.test/upper/setup.exe"), source("good/setup.exe")}));
  EXPECT_TRUE(finish(AppUpdate::download()));
  // The first two sources are passed over without a request, and the single log line below shows
  // they are not logged as failures either.
  EXPECT_EQ(downloadUrls(), std::vector<QString>{source("good/setup.exe")});
  EXPECT_EQ(AppUpdate::state(), UpdateState::ready);
  EXPECT_EQ(AppUpdate::installerPath(), target());
  EXPECT_EQ(fileContent(target()), _installer);
  EXPECT_EQ(modeOf(target()), 0600u);
  EXPECT_EQ(modeOf(AppUpdate::folder()), 0700u);
  EXPECT_EQ(Preferences::intValue(QStringLiteral("update.readyBuild")), 412);
  EXPECT_EQ(updateLines(),
            QStringList{QStringLiteral("[Update] https://dl.test/good/setup.exe: 1004 bytes, verified")});
  // The download ran with the connection and chunk limits.
  const auto& request = *_http->sent().back().streamed;
  EXPECT_EQ(request.headersTimeout, 20s);
  EXPECT_EQ(request.chunkTimeout, 60s);
}

TEST_F(AppUpdateTest, EachFailingSourceIsLoggedItsFileDeletedAndTheNextOneTried) {
  struct Case {
    const char* name;
    FakeHttpClient::Reply reply;
    const char* line;
  };
  // The same 1004 bytes in length, so the size matches and only the digest can reject it.
  const QByteArray other = QByteArray(_installer.size(), 'x');
  const Case cases[] = {
      {"one byte more", FakeHttpClient::answer(200, _installer + "!"),
       "1005 bytes, checksum or size mismatch"},
      {"one byte less", FakeHttpClient::answer(200, _installer.chopped(1)),
       "1003 bytes, checksum or size mismatch"},
      {"another digest", FakeHttpClient::answer(200, other), "1004 bytes, checksum or size mismatch"},
      {"not found", FakeHttpClient::answer(404, "gone"), "HTTP 404"},
      {"silent host", FakeHttpClient::hang(), "no answer headers within 20000 ms"},
      {"stalls", FakeHttpClient::chunked(200, _installer, 100, 61s), "no body data for 60000 ms"},
      {"endless body", FakeHttpClient::chunked(200, QByteArray(5000, 'e'), 600, 1s),
       "1200 bytes, checksum or size mismatch"},
  };
  // The limits are just crossed: a 61 s gap against 60 s for the stall, and for the endless body
  // 600 + 600 = 1200 bytes, where the download stops at the first chunk past 1004 and does not
  // read all 5000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshCase();
    _http->script(downloads + QStringLiteral("/bad"), {c.reply});
    _http->script(downloads + QStringLiteral("/good"), {FakeHttpClient::answer(200, _installer)});
    offer(offerOf({source("bad/setup.exe"), source("good/setup.exe")}));
    EXPECT_TRUE(finish(AppUpdate::download()));
    // The exact content also shows that nothing of the rejected body is left in the file, which
    // has the same path for both sources.
    EXPECT_EQ(fileContent(target()), _installer);
    const QStringList lines = updateLines();
    // One line for the failure and one for the verified download that follows it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[Update] https://dl.test/bad/setup.exe: ") + QLatin1String(c.line));
  }
}

TEST_F(AppUpdateTest, WhenEverySourceFailsTheStateIsFailedAndNoFileStays) {
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, "short")});
  offer(offerOf({source("a/setup.exe")}));
  EXPECT_FALSE(finish(AppUpdate::download()));
  EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  EXPECT_FALSE(QFile::exists(target()));
  EXPECT_FALSE(AppUpdate::install());
  // The next evaluation leaves `failed`.
  AppUpdate::setAutoUpdate(false);
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::available);
}

TEST_F(AppUpdateTest, WithoutADigestOrASecureSourceNothingIsDownloaded) {
  // The first offer lacks a digest. The second has one, but its sources are plain http and an
  // upper-case HTTPS, neither of which is accepted.
  for (
      const QByteArray& windows :
      {QByteArray(R"({"latestBuild":412,"url":"https://dl.test/a/setup.exe"})"),
       QByteArray(
           R"({"latestBuild":412,"sha256":"ab","url":"http://dl.test/a/setup.exe","mirrors":["HTTPS://dl.test/a/x"]})")}) {
    SCOPED_TRACE(windows.toStdString());
    offer(windows);
    // Clears the failed state of the previous round, so each offer has to reach failed by itself.
    restart();
    EXPECT_FALSE(finish(AppUpdate::download()));
    EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  }
  EXPECT_TRUE(downloadUrls().empty());
}

TEST_F(AppUpdateTest, ProgressFollowsTheSizeElseTheContentLengthElseStaysZero) {
  struct Case {
    const char* name;
    bool sizeInOffer;
    std::optional<qint64> contentLength;
    std::vector<double> progress;
  };
  // Chunks of 251 bytes are quarters of 1004, and quarters are exact in binary, so the doubles can
  // be compared for equality.
  const Case cases[] = {
      {"size", true, std::nullopt, {0.25, 0.5, 0.75, 1.0}},
      {"content length", false, 1004, {0.25, 0.5, 0.75, 1.0}},
      {"neither", false, std::nullopt, {0, 0, 0, 0}},
  };
  _installer = QByteArray(1004, 'p');
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshCase();
    // A base of its own for each case keeps the scripted replies and the declared length of one
    // case out of the next.
    const QString base = downloads + QStringLiteral("/p%1").arg(++index);
    _http->script(base, {FakeHttpClient::chunked(200, _installer, 251, 1s)});
    if (c.contentLength) _http->declareContentLength(base, *c.contentLength);
    offer(offerOf({base + QStringLiteral("/setup.exe")}, c.sizeInOffer));
    std::vector<double> seen;
    const auto watch = QObject::connect(&AppUpdate::changed(), &zelmor::ChangeCounter::valueChanged, [&] {
      // The last chunk is reported while the state is still downloading, which is why 1.0 is seen;
      // the later change to ready is filtered out.
      if (AppUpdate::state() == UpdateState::downloading) seen.push_back(AppUpdate::progress());
    });
    EXPECT_TRUE(finish(AppUpdate::download()));
    // The lambda refers to the local vector, so it must not outlive this round.
    QObject::disconnect(watch);
    ASSERT_FALSE(seen.empty());
    seen.erase(seen.begin());  // the start of the download
    EXPECT_EQ(seen, c.progress);
  }
}

TEST_F(AppUpdateTest, ASecondStartReusesTheVerifiedFileAndIsReadySinceTheLastRun) {
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
  offer(offerOf({source("a/setup.exe")}));
  settle(AppUpdate::check());
  ASSERT_EQ(AppUpdate::state(), UpdateState::ready);
  EXPECT_FALSE(AppUpdate::readySinceLastRun());  // downloaded in this run

  // The next start: the same offer, the file still there.
  restart();
  // Loading alone does not accept the file on disk; check() has to verify it first, and only then
  // is it ready since the last run.
  EXPECT_EQ(AppUpdate::state(), UpdateState::available);
  EXPECT_FALSE(AppUpdate::readySinceLastRun());
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::ready);
  EXPECT_TRUE(AppUpdate::readySinceLastRun());
  // Still the one download of the first run, so the second start used the file on disk.
  EXPECT_EQ(downloadUrls().size(), 1u);

  EXPECT_TRUE(AppUpdate::install());
  EXPECT_EQ(AppUpdate::state(), UpdateState::installing);
  ASSERT_EQ(_started.size(), 1);
  EXPECT_EQ(_started[0], (QStringList{target(), QStringLiteral("/VERYSILENT"),
                                      QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                                      QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/UPDATE")}));
}

TEST_F(AppUpdateTest, InstallBeforeAnyDownloadOfThisRunIsFalseThoughAFileLiesThere) {
  ASSERT_TRUE(QDir().mkpath(AppUpdate::folder()));
  QFile file(target());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The content is exactly what the offer describes, so install() refuses because this run has not
  // verified the file, not because the file is wrong.
  file.write(_installer);
  file.close();
  offer(offerOf({source("a/setup.exe")}));
  EXPECT_FALSE(AppUpdate::install());
  EXPECT_TRUE(_started.isEmpty());
}

TEST_F(AppUpdateTest, AFileChangedAfterItsCheckIsDeletedAndNotStarted) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> change;
  };
  const Case cases[] = {
      {"same length",
       [](const QString& path) {
         QFile file(path);
         // ReadWrite does not truncate: the X replaces the first byte and the length stays 1004,
         // so a size check alone would miss it.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.write("X");
       }},
      {"appended",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("\nrm -rf ~\n");
       }},
      {"gone", [](const QString& path) { QFile::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshCase();
    _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
    offer(offerOf({source("a/setup.exe")}));
    ASSERT_TRUE(finish(AppUpdate::download()));
    c.change(target());
    // The file passed its check in download(), so install() must check it again just before the
    // start. A mismatch deletes it and clears the path.
    EXPECT_FALSE(AppUpdate::install());
    EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(_started.isEmpty());
    EXPECT_FALSE(AppUpdate::installerPath());
  }
}

TEST_F(AppUpdateTest, AStartThatFailsEndsFailedNotInstalling) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "false");
    _startWorks = false;
    _startThrows = throws;
    // restart() and not freshCase(), because _started has to keep the attempts of both rounds for
    // the count at the end.
    restart();
    _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
    offer(offerOf({source("a/setup.exe")}));
    ASSERT_TRUE(finish(AppUpdate::download()));
    // A starter that throws must end like one that returns false: the exception does not leave
    // install().
    EXPECT_FALSE(AppUpdate::install());
    EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  }
  EXPECT_EQ(_started.size(), 2);
}

TEST_F(AppUpdateTest, AnOfferFromPlainHttpOnlyDownloadsNothing) {
  _http->script(firstBase, {FakeHttpClient::answer(503)});
  _http->script(plainBase, {FakeHttpClient::answer(
                               200, R"({"update":{"windows":)" + offerOf({source("a/setup.exe")}) + "}}")});
  // The installer would be served if asked for, so the empty download list comes from the refusal
  // and not from a missing reply.
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  ASSERT_FALSE(RemoteConfig::isOverHttps());
  AppUpdate::load();
  ASSERT_EQ(AppUpdate::state(), UpdateState::available);
  settle(AppUpdate::check());
  EXPECT_EQ(AppUpdate::state(), UpdateState::failed);
  EXPECT_TRUE(downloadUrls().empty());
  EXPECT_EQ(updateLines(), QStringList{QStringLiteral("[Update] no offer over HTTPS")});
  // The last request went back to the HTTPS base: check() tried to get the offer there before it
  // gave up.
  EXPECT_EQ(_http->sent().back().request.url, firstBase + QStringLiteral("/app/config"));
}

TEST_F(AppUpdateTest, ThePlainOfferIsReplacedByTheOneFetchedOverHttps) {
  // The digest matches the body served at that url, so this file would pass verification; only
  // replacing the offer keeps it out.
  const QByteArray forged = R"({"latestBuild":412,"sha256":")" + hexDigest("evil").toUtf8() +
                            R"(","url":"https://evil.test/x/setup.exe"})";
  // Replies are used in order: the 503 sends the first refresh to the plain base, and the 200
  // answers the request that download() makes itself.
  _http->script(firstBase, {FakeHttpClient::answer(503),
                            FakeHttpClient::answer(
                                200, R"({"update":{"windows":)" + offerOf({source("a/setup.exe")}) + "}}")});
  _http->script(plainBase, {FakeHttpClient::answer(200, R"({"update":{"windows":)" + forged + "}}")});
  _http->script(QStringLiteral("https://evil.test/x"), {FakeHttpClient::answer(200, "evil")});
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::answer(200, _installer)});
  ASSERT_TRUE(finish(RemoteConfig::refresh({.force = true})));
  AppUpdate::load();
  EXPECT_TRUE(finish(AppUpdate::download()));
  EXPECT_TRUE(RemoteConfig::isOverHttps());
  EXPECT_EQ(downloadUrls(), std::vector<QString>{source("a/setup.exe")});
  EXPECT_EQ(fileContent(target()), _installer);
}

TEST_F(AppUpdateTest, ASecondDownloadDuringOneReturnsFalseAtOnce) {
  _http->script(downloads + QStringLiteral("/a"), {FakeHttpClient::chunked(200, _installer, 100, 1s)});
  offer(offerOf({source("a/setup.exe")}));
  TaskProbe<bool> first(AppUpdate::download());
  TaskProbe<bool> second(AppUpdate::download());
  // Checked before the clock moves: the first download is waiting for its body, and the second
  // gives up without waiting for it or sending a request.
  EXPECT_TRUE(second.done());
  EXPECT_EQ(second.value(), false);
  while (!first.done() && _clock.advanceToNext()) {
  }
  EXPECT_EQ(first.value(), true);
  EXPECT_EQ(downloadUrls().size(), 1u);
  EXPECT_TRUE(finish(AppUpdate::download()));  // ready: true at once
  EXPECT_EQ(downloadUrls().size(), 1u);
}

}  // namespace
