// The zelmor-core command, run as a real process.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(ZelmorCoreCommand, LogWritesTheAppLogWithItsStartHeader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const zelmor::testing::ScopedEnv local("LOCALAPPDATA", dir.path().toUtf8());
  const auto result = zelmor::testing::runChild(ZELMOR_CORE_PATH, {"log", "hello", "world"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const QString path = dir.filePath(QStringLiteral("Zelmor/logs/app.log"));
  EXPECT_EQ(result.out, path.toStdString() + "\n");
  QFile log(path);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);  // header, the text, and the end of the last line
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" [app] ════ START Zelmor 2.5 ("))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", args [log, hello, world], release")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [cli] hello world")));
}

TEST(ZelmorCoreCommand, WithoutTextItShowsItsUsage) {
  const auto result = zelmor::testing::runChild(ZELMOR_CORE_PATH, {"log"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("usage: zelmor-core log"), std::string::npos);
}

}  // namespace
