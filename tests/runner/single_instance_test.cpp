/*
 * Checks which role a claim on a folder returns: first, second or unguarded. Each test gets a
 * fresh temporary folder, makes one or more SingleInstance objects on it and compares the role
 * from claim(), the lock file on disk and the text of problem(). Two objects in the test process
 * play the two programs, so a live holder is simply an object still in scope.
 */
#include "runner/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

namespace zelmor {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    QFile::setPermissions(_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString lockPath() const { return QDir(_dir.path()).filePath(SingleInstance::lockName); }

  QTemporaryDir _dir;
};

TEST_F(SingleInstanceTest, TheSecondClaimOfALiveHolderIsRefused) {
  SingleInstance first(_dir.path());
  ASSERT_EQ(first.claim(), SingleInstance::Role::first);
  EXPECT_TRUE(QFile::exists(lockPath()));

  SingleInstance second(_dir.path());
  EXPECT_EQ(second.claim(), SingleInstance::Role::second);
  // Losing to a live holder is a normal outcome, so there is no problem text, and the socket path
  // is filled in all the same.
  EXPECT_TRUE(second.problem().isEmpty());
  EXPECT_EQ(second.socketPath(), QDir(_dir.path()).filePath(QStringLiteral("ZelmorVPN.SingleInstance")));
}

TEST_F(SingleInstanceTest, ALockHeldForYearsIsStillHeld) {
  SingleInstance first(_dir.path());
  ASSERT_EQ(first.claim(), SingleInstance::Role::first);
  // Only a gone process makes a lock stale, never its age.
  QFile lock(lockPath());
  // setFileTime() needs an open file. ReadWrite keeps the holder's content, where WriteOnly alone
  // would truncate it.
  ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      lock.setFileTime(QDateTime::currentDateTimeUtc().addYears(-3), QFileDevice::FileModificationTime));
  lock.close();

  SingleInstance second(_dir.path());
  EXPECT_EQ(second.claim(), SingleInstance::Role::second);
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainWhenItsHolderGoes) {
  {
    // Nothing releases the lock by a call: leaving this scope runs the destructor, which has to
    // remove the file.
    SingleInstance first(_dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);
  }
  EXPECT_FALSE(QFile::exists(lockPath()));
  SingleInstance next(_dir.path());
  EXPECT_EQ(next.claim(), SingleInstance::Role::first);
}

TEST_F(SingleInstanceTest, ALockFileOfAGoneProcessIsTakenOver) {
  // What a killed process leaves: its process id (one no process has), its name, its host.
  QFile lock(lockPath());
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  // The id lies above the largest one Linux hands out (4194304). The host is this machine's, since
  // a process id can only be looked up on the host it belongs to.
  lock.write("2147483000\nzelmor_vpn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  lock.close();

  SingleInstance next(_dir.path());
  EXPECT_EQ(next.claim(), SingleInstance::Role::first);
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeGoesOnUnguarded) {
  // Not "held": the instance runs as the first, and says why there is no lock.
  const QString notAFolder = QDir(_dir.path()).filePath(QStringLiteral("file"));
  QFile file(notAFolder);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  SingleInstance instance(notAFolder);
  EXPECT_EQ(instance.claim(), SingleInstance::Role::unguarded);
  EXPECT_TRUE(instance.problem().contains(SingleInstance::lockName)) << instance.problem().toStdString();
}

TEST_F(SingleInstanceTest, AFolderWithoutWriteAccessGoesOnUnguarded) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  ASSERT_TRUE(QFile::setPermissions(_dir.path(), QFile::ReadOwner | QFile::ExeOwner));
  SingleInstance instance(_dir.path());
  EXPECT_EQ(instance.claim(), SingleInstance::Role::unguarded);
  EXPECT_TRUE(instance.problem().contains(SingleInstance::lockName)) << instance.problem().toStdString();
  // Write access comes back before `_dir` is destroyed, as removing entries from a folder needs
  // it.
  QFile::setPermissions(_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace zelmor
