/*
 * Checks the log file byte for byte: header, entry format, rotation, the Qt message hook, caught
 * exceptions, the mirror and the choice of folder. The fixture points LOCALAPPDATA at a temporary
 * folder, and a manual clock fixes the stamp, so whole files and exact sizes can be compared.
 * AppLog is static and ignores a second init, so tests that need several fresh logs reset it
 * before each new init.
 */
#include "core/app_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/runtime/guarded_application.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::AppLog;
using zelmor::testing::ManualClock;
using zelmor::testing::ScopedEnv;

// The largest size a log may have and still be appended to: 4194304 bytes stay, 4194305 rotate.
constexpr qint64 edge = 4 * 1024 * 1024;
// The stamp of ManualClock's default start.
const QString stamp = QStringLiteral("2026-03-04 05:06:07.089");

class AppLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // Must be in place before a test calls init, which takes the log's folder from the
    // environment.
    _localOverride.emplace("LOCALAPPDATA", _dir.path().toUtf8());
    _logs = _dir.filePath(QStringLiteral("Zelmor/logs"));
    AppLog::resetForTesting();
  }
  void TearDown() override { AppLog::resetForTesting(); }

  QString logFile(const char* name = "app.log") const {
    return _logs + QLatin1Char('/') + QLatin1String(name);
  }

  QString read(const char* name = "app.log") const {
    QFile file(logFile(name));
    // The marker makes a file that cannot be opened look different from an empty one in a failed
    // comparison.
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
  }

  // Replaces the log with `size` filler bytes and creates the folder, as init has not run yet. A
  // failed assertion in here ends only this helper, not the calling test.
  void prefill(qint64 size, char fill = 'x') {
    ASSERT_TRUE(QDir().mkpath(_logs));
    QFile file(logFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, fill)), size);
  }

  qint64 sizeOf(const char* name = "app.log") const { return QFileInfo(logFile(name)).size(); }

  // Returned as UTF-8 so that size() is the length in the file: each of the four bars takes three
  // bytes, which makes the header "h" 51 bytes long.
  QByteArray headerLine(const QString& header) const {
    return (stamp + QStringLiteral(" [app] ════ START ") + header + QLatin1Char('\n')).toUtf8();
  }

  ManualClock _clock;
  QTemporaryDir _dir;
  // Declared after `_dir`, so it is destroyed first and the override ends before the folder is
  // removed.
  std::optional<ScopedEnv> _localOverride;
  QString _logs;
};

TEST_F(AppLogTest, InitOpensTheUsersLogWithTheStartHeader) {
  AppLog::init(QStringLiteral("Zelmor 2.5 (250), Debian, locale de_DE, args [--tray], release"));
  ASSERT_TRUE(AppLog::isOn());
  EXPECT_EQ(AppLog::folder(), _logs);
  EXPECT_EQ(AppLog::path(), logFile());
  EXPECT_EQ(read(), stamp + QStringLiteral(" [app] ════ START Zelmor 2.5 (250), Debian, locale de_DE, "
                                           "args [--tray], release\n"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(logFile()).constData(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AppLogTest, EveryEntryIsStampedAndTaggedAndContinuationLinesAreIndented) {
  AppLog::init(QStringLiteral("h"));
  struct Case {
    QString text;
    QString written;
  };
  const Case cases[] = {
      {QStringLiteral("GET 127.0.0.1 /config/list: 200 in 12 ms"),
       QStringLiteral("GET 127.0.0.1 /config/list: 200 in 12 ms")},
      {QStringLiteral("first\nsecond"), QStringLiteral("first\n    second")},
      // A carriage return breaks the line too, so outside text cannot fake an entry of its own.
      {QStringLiteral("city\r2026-01-01 00:00:00.000 [app] fake"),
       QStringLiteral("city\n    2026-01-01 00:00:00.000 [app] fake")},
      {QStringLiteral("a\r\nb"), QStringLiteral("a\n    b")},
      {QStringLiteral("tail\n"), QStringLiteral("tail\n    ")},
  };
  for (const Case& c : cases) {
    // The reset must precede init, which would otherwise write nothing on the later passes;
    // removing the file leaves just one header and one entry to compare.
    AppLog::resetForTesting();
    QFile::remove(logFile());
    AppLog::init(QStringLiteral("h"));
    AppLog::log(QStringLiteral("api"), c.text);
    EXPECT_EQ(read(), QString::fromUtf8(headerLine(QStringLiteral("h"))) + stamp + QStringLiteral(" [api] ") +
                          c.written + QLatin1Char('\n'))
        << c.text.toStdString();
  }
}

TEST_F(AppLogTest, TheStampIsTheLocalTimeWithMilliseconds) {
  AppLog::init(QStringLiteral("h"));
  // The clock moves after init, so the stamp must be taken when the entry is written. The 7 ms
  // also show the padding to three digits.
  _clock.setNow(QDateTime(QDate(2027, 11, 30), QTime(23, 59, 58, 7)));
  AppLog::log(QStringLiteral("tunnel"), QStringLiteral("connected"));
  EXPECT_TRUE(read().endsWith(QStringLiteral("2027-11-30 23:59:58.007 [tunnel] connected\n")));
}

TEST_F(AppLogTest, ALogPastTheEdgeRotatesAtStartAndOneAtTheEdgeIsAppendedTo) {
  struct Case {
    qint64 size;
    bool rotates;
  };
  for (const Case c : {Case{edge + 1, true}, Case{edge, false}}) {
    SCOPED_TRACE(c.size);
    AppLog::resetForTesting();
    QFile::remove(logFile("app.log.1"));
    QFile::remove(logFile());
    {
      // An existing backup shows both outcomes: a rotation must overwrite it, and an append must
      // leave it alone.
      QFile older(logFile("app.log.1"));
      ASSERT_TRUE(QDir().mkpath(_logs));
      ASSERT_TRUE(older.open(QIODevice::WriteOnly));
      older.write("older backup");
    }
    prefill(c.size);
    AppLog::init(QStringLiteral("h"));
    const qint64 header = headerLine(QStringLiteral("h")).size();
    if (c.rotates) {
      EXPECT_EQ(sizeOf("app.log.1"), c.size);
      // The new file holds the header alone, so the size check came before the header was written.
      EXPECT_EQ(sizeOf(), header);
    } else {
      EXPECT_EQ(read("app.log.1"), QStringLiteral("older backup"));
      EXPECT_EQ(sizeOf(), c.size + header);
    }
  }
}

TEST_F(AppLogTest, TheCounterAdvancesByUtf8BytesAndRotatesOnceTheFilePassesTheEdge) {
  const QString city = QStringLiteral("Санкт-Петербург");
  const qint64 header = headerLine(QStringLiteral("h")).size();
  const qint64 cityLine = (stamp + QStringLiteral(" [api] ") + city + QLatin1Char('\n')).toUtf8().size();
  // Guards the test's own premise. The city has 15 characters but 29 bytes, so its line is 46
  // characters and 60 bytes long; a counter that added characters would fall 14 short and miss the
  // edge.
  ASSERT_GT(cityLine, (stamp + QStringLiteral(" [api] ") + city + QLatin1Char('\n')).size());
  struct Case {
    qint64 beyondEdge;  // the file's length after the city line, less the edge
    bool rotates;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.beyondEdge);
    AppLog::resetForTesting();
    QFile::remove(logFile("app.log.1"));
    // Leaves room for exactly the header and the city line. For `beyondEdge` 1 that is 4194304 -
    // 51 - 60 + 1 = 4194194 filler bytes, and the two lines bring the file to 4194305.
    prefill(edge - header - cityLine + c.beyondEdge);
    AppLog::init(QStringLiteral("h"));
    AppLog::log(QStringLiteral("api"), city);
    // Even one byte past the edge the file is still in place: the rotation waits for the next
    // entry.
    EXPECT_EQ(sizeOf(), edge + c.beyondEdge);
    AppLog::log(QStringLiteral("api"), QStringLiteral("next"));
    EXPECT_EQ(QFile::exists(logFile("app.log.1")), c.rotates);
    if (c.rotates) {
      EXPECT_EQ(sizeOf("app.log.1"), edge + 1);
      // A rotation during a run writes no new start header; the file begins with the entry that
      // caused it.
      EXPECT_EQ(read(), stamp + QStringLiteral(" [api] next\n"));
    }
  }
}

TEST_F(AppLogTest, ASecondInitWritesNothingAndAddsNoSecondHook) {
  AppLog::init(QStringLiteral("first"));
  AppLog::init(QStringLiteral("second"));
  // A hook installed twice would show this message twice.
  qDebug("[Store] reading failed: broken");
  EXPECT_EQ(read(), QString::fromUtf8(headerLine(QStringLiteral("first"))) + stamp +
                        QStringLiteral(" [print] [Store] reading failed: broken\n"));
}

TEST_F(AppLogTest, HooksRecordQtMessagesAndPassThemOn) {
  // Static because a Qt message handler is a plain function pointer, so its lambda cannot capture
  // a local. Cleared below in case the test runs more than once in a process.
  static std::vector<std::pair<QtMsgType, QString>> passedOn;
  passedOn.clear();
  // Catch what AppLog passes on, so the warning below does not fail the test.
  const QtMessageHandler testMain =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        passedOn.emplace_back(type, message);
      });
  // Comes after the catching handler is installed, since AppLog passes messages on to the handler
  // it finds at init.
  AppLog::init(QStringLiteral("h"));
  AppLog::quietFailure(QStringLiteral("Funnel"), QStringLiteral("decoding the goal"),
                       QStringLiteral("bad name"));
  AppLog::quietNote(QStringLiteral("Region"), QStringLiteral("refresh"), QStringLiteral("no answer"));
  qWarning("QFile::open: no file name");
  // The reset comes first, so that the handler from before the test is the last one put in place.
  AppLog::resetForTesting();
  qInstallMessageHandler(testMain);

  // The quiet calls travel as Qt debug messages and so get the "print" tag, while the warning
  // becomes an error under "qt". Its stack is empty, which still leaves one indented blank line.
  EXPECT_EQ(read(), QString::fromUtf8(headerLine(QStringLiteral("h"))) + stamp +
                        QStringLiteral(" [print] [Funnel] decoding the goal failed: bad name\n") + stamp +
                        QStringLiteral(" [print] [Region] refresh: no answer\n") + stamp +
                        QStringLiteral(" [qt] ERROR QFile::open: no file name\n    \n"));
  ASSERT_EQ(passedOn.size(), 3u);
  EXPECT_EQ(passedOn[0].first, QtDebugMsg);
  EXPECT_EQ(passedOn[2], std::make_pair(QtWarningMsg, QStringLiteral("QFile::open: no file name")));
}

TEST_F(AppLogTest, ErrorsCarryTheirStackAsContinuationLines) {
  AppLog::init(QStringLiteral("h"));
  AppLog::error(QStringLiteral("logs"), QStringLiteral("zip failed"), QStringLiteral("#0 encode\n#1 export"));
  EXPECT_TRUE(
      read().endsWith(stamp + QStringLiteral(" [logs] ERROR zip failed\n    #0 encode\n    #1 export\n")));
}

TEST_F(AppLogTest, AnExceptionFromAnEventHandlerIsLoggedAndTheEventUnhandled) {
  AppLog::init(QStringLiteral("h"));
  // The callback's own result comes through when nothing is thrown; a throw turns into false,
  // which tells Qt the event was not handled.
  EXPECT_TRUE(zelmor::catchUncaught([] { return true; }));
  EXPECT_FALSE(zelmor::catchUncaught([]() -> bool { throw std::logic_error("bad index"); }));
  // An int carries no message text, so the entry falls back to "unknown exception".
  EXPECT_FALSE(zelmor::catchUncaught([]() -> bool { throw 7; }));
  const QString text = read();
  EXPECT_TRUE(text.contains(stamp + QStringLiteral(" [uncaught] ERROR bad index\n    ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(stamp + QStringLiteral(" [uncaught] ERROR unknown exception\n    ")));
}

TEST_F(AppLogTest, ConnectLinesReachTheMirrorOnceItIsSet) {
  AppLog::init(QStringLiteral("h"));
  AppLog::connect(QStringLiteral("before the shell"));  // no mirror yet: written only
  QStringList mirrored;
  AppLog::mirror = [&](const QString& text) { mirrored.append(text); };
  AppLog::connect(QStringLiteral("attempt 1/4 vless"));
  AppLog::log(QStringLiteral("api"), QStringLiteral("not mirrored"));
  // A mirror that throws must neither break the caller nor cost the entry in the file, as the last
  // check shows.
  AppLog::mirror = [](const QString&) { throw std::runtime_error("pipe gone"); };
  AppLog::connect(QStringLiteral("attempt 2/4 awg"));
  // The line from before the mirror was set is not sent later, and entries made with `log` do not
  // reach it.
  EXPECT_EQ(mirrored, QStringList{QStringLiteral("attempt 1/4 vless")});
  EXPECT_TRUE(read().endsWith(stamp + QStringLiteral(" [connect] attempt 2/4 awg\n")));
}

TEST_F(AppLogTest, WithoutAUsableFolderLoggingStaysOff) {
  // A plain file takes the name of the folder that init needs, so the logs folder below it cannot
  // be created.
  QFile blocker(_dir.filePath(QStringLiteral("Zelmor")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  AppLog::init(QStringLiteral("h"));
  EXPECT_FALSE(AppLog::isOn());
  EXPECT_TRUE(AppLog::path().isNull());
  // Nothing is expected of these calls except that they return: with logging off, callers need no
  // check of their own.
  AppLog::log(QStringLiteral("api"), QStringLiteral("lost"));
  AppLog::connect(QStringLiteral("lost too"));
}

TEST_F(AppLogTest, TheFolderIsTheLocalAppDataFolder) {
  EXPECT_EQ(AppLog::folderForEnvironment(), _logs);
  // Without LOCALAPPDATA the folder falls back to XDG_DATA_HOME, with the same "Zelmor/logs" below
  // it.
  const ScopedEnv unset("LOCALAPPDATA", std::nullopt);
  const ScopedEnv data("XDG_DATA_HOME", _dir.filePath(QStringLiteral("xdg")).toUtf8());
  EXPECT_EQ(AppLog::folderForEnvironment(), _dir.filePath(QStringLiteral("xdg/Zelmor/logs")));
}

}  // namespace
