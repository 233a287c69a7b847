/*
 * Checks the reader that turns a proc folder into the set of program names the current user runs.
 * It is pointed at a folder filled by the fixture, at a missing one and at the system's own. The
 * answer comes from a task, so a test runs the event loop until the probe is done and then reads
 * the value.
 */
#include "ui/desktop/exclusions/running_programs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/ui/desktop/exclusions/exclusions_fixture.h"

namespace zelmor::testing {
namespace {

class RunningProgramsTest : public ExclusionsFixture {};

TEST_F(RunningProgramsTest, NamesTheUsersProgramsOnceAsTheyAreAndSkipsWhatCannotBeRead) {
  const unsigned int me = ::getuid();
  process(100, me, QStringLiteral("/usr/lib/firefox/firefox"));
  process(101, me, QStringLiteral("/usr/lib/firefox/firefox"));  // a second process of one program
  // Any user id other than the caller's will do; the program must not appear.
  process(102, me + 1, QStringLiteral("/usr/bin/other-users-editor"));
  process(2, me, std::nullopt);  // a kernel thread: no executable
  // Linux appends " (deleted)" to the link when the executable was removed while running. The
  // suffix is cut off, and the case of the name is kept.
  process(103, me, QStringLiteral("/opt/Tools/Chrome.EXE (deleted)"));
  process(104, me, QStringLiteral("/usr/bin/brenvik"));
  QDir().mkpath(procFolder() + QStringLiteral("/self"));  // not a process number
  QDir().mkpath(procFolder() + QStringLiteral("/105"));   // gone meanwhile: no status
  TaskProbe<QSet<QString>> names(runningPrograms(procFolder()));
  ASSERT_TRUE(runUntil([&] { return names.done(); }));
  EXPECT_EQ(*names.value(), (QSet<QString>{QStringLiteral("firefox"), QStringLiteral("Chrome.EXE"),
                                           QStringLiteral("brenvik")}))
      << "the dialog, not the reader, leaves out the system's own programs";
}

TEST_F(RunningProgramsTest, NoFolderGivesNothing) {
  TaskProbe<QSet<QString>> names(runningPrograms(procFolder() + QStringLiteral("/missing")));
  ASSERT_TRUE(runUntil([&] { return names.done(); }));
  EXPECT_TRUE(names.value()->isEmpty());
}

TEST_F(RunningProgramsTest, TheRealProcFolderHoldsThisTest) {
  TaskProbe<QSet<QString>> names(runningPrograms());
  ASSERT_TRUE(runUntil([&] { return names.done(); }));
  // Depends on the test executable being named desktop_tests; renaming it breaks this check.
  EXPECT_TRUE(names.value()->contains(QStringLiteral("desktop_tests")))
      << QStringList(names.value()->values()).join(QLatin1Char(' ')).toStdString();
}

}  // namespace
}  // namespace zelmor::testing
