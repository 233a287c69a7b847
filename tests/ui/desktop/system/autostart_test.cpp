/*
 * Checks that autostart is kept as a desktop entry in the user's config folder, and that the
 * program path in it is quoted so that a launcher starts this very program with --tray. Tests set
 * the program path before apply(), which writes or deletes the entry. apply() remembers the value
 * it has put in place and skips a repeat, so a second write needs resetForTesting() or a failed
 * first try. The last test has gio launch an entry and reads back the arguments that arrived.
 */
#include "ui/desktop/system/autostart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>

namespace {

using zelmor::Autostart;

class AutostartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_home.isValid());
    _oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The entry path follows this variable, so the tests write to the temporary folder and not to
    // the user's own autostart folder.
    qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral("config")).toUtf8());
    Autostart::resetForTesting();
  }
  void TearDown() override {
    Autostart::resetForTesting();
    qputenv("XDG_CONFIG_HOME", _oldConfig);
  }

  // A missing file reads as an empty text, so a comparison fails with the expected entry printed.
  QString entry() const {
    QFile file(Autostart::entryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir _home;
  QByteArray _oldConfig;
};

TEST_F(AutostartTest, TheEntryLiesInTheConfigFolderAndNamesTheProgramWithTray) {
  Autostart::setProgramForTesting(QStringLiteral("/opt/zelmor/zelmor_vpn"));
  // Neither the config folder nor autostart in it exists yet, so apply() has to create both.
  Autostart::apply(true);
  EXPECT_EQ(Autostart::entryPath(), _home.filePath(QStringLiteral("config/autostart/ZelmorVPN.desktop")));
  EXPECT_EQ(entry(), QStringLiteral("[Desktop Entry]\nType=Application\nName=Zelmor VPN\n"
                                    "Exec=\"/opt/zelmor/zelmor_vpn\" --tray\n"));
}

TEST_F(AutostartTest, WritesOncePerRunAndDeletesWhenOff) {
  Autostart::setProgramForTesting(QStringLiteral("/opt/zelmor/zelmor_vpn"));
  Autostart::apply(true);
  ASSERT_TRUE(QFile::exists(Autostart::entryPath()));
  // The same value again (another settings change) leaves the file alone, even when it went.
  QFile::remove(Autostart::entryPath());
  Autostart::apply(true);
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
  // A new run writes it again.
  Autostart::resetForTesting();
  Autostart::setProgramForTesting(QStringLiteral("/opt/zelmor/zelmor_vpn"));
  Autostart::apply(true);
  EXPECT_TRUE(QFile::exists(Autostart::entryPath()));
  Autostart::apply(false);
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
  Autostart::apply(false);  // nothing there: still fine
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
}

TEST_F(AutostartTest, AFailedWriteIsTriedAgainAtTheNextCall) {
  Autostart::setProgramForTesting(QStringLiteral("/opt/zelmor/zelmor_vpn"));
  // A file where the folder should be.
  const QString folder = QFileInfo(Autostart::entryPath()).absolutePath();
  // Only the parent is made, because `folder` itself has to become a plain file that stands in the
  // way.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The failed write must not count as done, or the same value below would be skipped as a repeat.
  Autostart::apply(true);
  EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
  ASSERT_TRUE(QFile::remove(folder));
  Autostart::apply(true);
  EXPECT_TRUE(QFile::exists(Autostart::entryPath()));
}

// A program path and the whole Exec value expected for it, with the quotes and the argument.
struct ExecCase {
  const char* program;
  const char* exec;
};

class AutostartExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(AutostartExecTest, QuotesByTheDesktopEntryRules) {
  const std::optional<QString> exec = Autostart::execValue(QString::fromUtf8(GetParam().program));
  ASSERT_TRUE(exec.has_value());
  // For /a\b the quoting makes two backslashes and the string escape doubles them to four; for
  // /a$b it is one and then two.
  EXPECT_EQ(*exec, QString::fromUtf8(GetParam().exec));
}

// Each reserved character takes a backslash inside the quotes, and every backslash is then
// doubled as the string value's own escape; a percent sign is doubled.
INSTANTIATE_TEST_SUITE_P(
    Programs, AutostartExecTest,
    ::testing::Values(ExecCase{"/a b/z", R"("/a b/z" --tray)"}, ExecCase{"/a\"b", R"("/a\\"b" --tray)"},
                      ExecCase{"/a$b", R"("/a\\$b" --tray)"}, ExecCase{"/a`b", R"("/a\\`b" --tray)"},
                      ExecCase{"/a\\b", R"("/a\\\\b" --tray)"}, ExecCase{"/100%/z", R"("/100%%/z" --tray)"},
                      ExecCase{"/ünï/z", R"("/ünï/z" --tray)"}));

// A line break would end the Exec line, and the rest, here X-Evil=1/z, would be read as a key of
// its own. Such a path therefore has no value at all.
TEST(AutostartExecTest, APathWithALineBreakGivesNoEntry) {
  EXPECT_FALSE(Autostart::execValue(QStringLiteral("/a\nX-Evil=1/z")).has_value());
  EXPECT_FALSE(Autostart::execValue(QStringLiteral("/a\rb")).has_value());
}

// Reads what one writer puts into the FIFO, waiting at most 20 s for it to appear.
QByteArray readFifo(const QString& path) {
  // Without O_NONBLOCK the open would wait for a writer with no time limit; with it the waiting is
  // left to poll().
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return {};
  QByteArray data;
  pollfd wait{fd, POLLIN, 0};
  // The 20 s hold for each wait, not for the whole reading; a timeout returns what has come so
  // far.
  while (::poll(&wait, 1, 20'000) > 0) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, n);
      continue;
    }
    // A read of 0 bytes means that the writer has closed its end. EAGAIN only means nothing to
    // read at the moment, so it goes back to waiting.
    if (n == 0 || (n < 0 && errno != EAGAIN)) break;
  }
  ::close(fd);
  return data;
}

TEST_F(AutostartTest, GioLaunchesTheEntryWithTheOneArgumentTray) {
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin) is missing: run scripts/setup";
  // Every character the quoting rules name and a space. (GLib looks the program up before it
  // reads "%%" as "%", so it cannot start a program whose path holds one: the table above shows
  // that form.)
  const QString folder = _home.filePath(QStringLiteral("odd \"dir\" $HOME `id` back\\slash"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString fifo = _home.filePath(QStringLiteral("record"));
  // Made before the launch, since the script's redirection would otherwise create a plain file
  // under that name.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString recorder = folder + QStringLiteral("/recorder");
  {
    QFile script(recorder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Records the number of arguments and then each one, all ended by a zero byte, so an argument
    // split at a space would show.
    script.write("#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > \"$ZELMOR_RECORD\"\n");
    // Closed before the launch, because Linux does not run a file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  Autostart::setProgramForTesting(recorder);
  Autostart::apply(true);

  QProcess launch;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ZELMOR_RECORD"), fifo);
  launch.setProcessEnvironment(environment);
  launch.start(gio, {QStringLiteral("launch"), Autostart::entryPath()});
  // Read before waiting for gio: the script blocks on opening the FIFO until there is a reader,
  // and gio may end before the script has written.
  const QByteArray record = readFifo(fifo);
  ASSERT_TRUE(launch.waitForFinished(20'000));
  EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
  // The length is given because the text holds zero bytes: 2 for the count and 7 for --tray, each
  // with its end, make 9.
  EXPECT_EQ(record, QByteArray("1\0--tray\0", 9));
}

}  // namespace
