/*
 * Checks how the export control mirrors an export in its two forms, button and compact link. The
 * label and the enabled state follow the services' exporting state, whoever started the export,
 * while the result line belongs to exports the control started itself. Exports are asynchronous: a
 * test taps, checks the working state, then runs the event loop until the export has ended. The
 * bundle's name derives from the fixture's clock, so a test can work it out in advance, to find
 * the file or to block it.
 */
#include "ui/desktop/export_logs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/diagnostics/command_runner.h"
#include "core/diagnostics/file_manager.h"
#include "core/diagnostics/log_bundle.h"
#include "l10n/l10n.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/theme_guard.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/palette.h"

namespace zelmor::testing {
namespace {

// Every command of the bundle answers at once.
class QuickCommands : public CommandRunner {
public:
  QCoro::Task<CommandOutput> run(QString, QStringList, std::chrono::milliseconds) override {
    co_return CommandOutput{"ok\n", {}, {}};
  }
};

// The control on real desktop services over the fake tunnel service; the bundle lands in a
// desktop folder of the test's own.
class ExportLogsButtonTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(_folder.isValid());
    ASSERT_TRUE(QDir().mkpath(desktopFolder()));
    service();
    LogBundle::setCommandRunnerForTesting(std::make_shared<QuickCommands>());
    // Replaces the step that shows a file to the user, so a successful export opens no window
    // during the tests.
    FileManager::setShowForTesting([](const QString&) {});
    _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
    // Collects the notices' texts, so a test can tell what was announced and how often.
    _services->noticeSink = [this](DesktopServices::Notice notice) { _notices << notice.body; };
  }
  void TearDown() override {
    // The services go first, as they were built on the base fixture's controller and their sink
    // writes into this object.
    _services.reset();
    LogBundle::resetForTesting();
    ConnectionFixture::TearDown();
  }

  QString desktopFolder() const { return _folder.filePath(QStringLiteral("desktop")); }

  // The name the next bundle gets: a folder of that name makes the save fail.
  void blockTheNextSave() {
    // The name is computed from the clock now, so the clock must not move on before the save.
    ASSERT_TRUE(QDir().mkpath(desktopFolder() + u'/' + LogBundle::fileName(_clock.now())));
  }

  // The compact form has no DButton, so the click goes to its text link. The link is first given
  // its preferred size, since the control was never shown and the point (2, 2) has to lie inside
  // it.
  static void tap(ExportLogsButton& control) {
    if (control.isCompact()) {
      auto* link = control.findChildren<StyledText*>().first();
      link->resize(link->sizeHint());
      QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    } else {
      QTest::mouseClick(control.findChild<DButton*>(), Qt::LeftButton);
    }
  }

  void finishExports() {
    ASSERT_TRUE(runUntil([this] { return !_services->exporting(); }));
  }

  // Has to stand before _desktop, whose initialiser asks it for a path; members are initialised in
  // the order of declaration. DESKTOP is thus set before SetUp creates the folder.
  QTemporaryDir _folder;
  ScopedEnv _desktop{"DESKTOP", _folder.filePath(QStringLiteral("desktop")).toUtf8()};
  ThemeGuard _guard;
  std::unique_ptr<DesktopServices> _services;
  QStringList _notices;
};

// The parameter is the control's compact flag: false for the button, true for the link.
class ExportLogsFormTest : public ExportLogsButtonTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExportLogsFormTest, ItsOwnExportShowsTheSavedFilesNameNotItsPath) {
  ExportLogsButton control(*_services, GetParam());
  EXPECT_EQ(control.label(), L10n::desktopLogsExport());
  EXPECT_TRUE(control.isEnabled());
  EXPECT_TRUE(control.result().isEmpty());

  tap(control);
  // Checked before the event loop runs again, so the tap itself must have switched the control to
  // its working state.
  EXPECT_TRUE(_services->exporting());
  EXPECT_EQ(control.label(), L10n::desktopLogsWorking());
  EXPECT_FALSE(control.isEnabled());
  finishExports();

  const QString name = LogBundle::fileName(_clock.now());
  ASSERT_TRUE(QFileInfo::exists(desktopFolder() + u'/' + name));
  EXPECT_EQ(control.result(), L10n::desktopLogsSaved(name));
  EXPECT_FALSE(control.result().contains(desktopFolder()));
  EXPECT_FALSE(control.failed());
  EXPECT_EQ(control.resultColor(), Palette::green());
  EXPECT_EQ(control.label(), L10n::desktopLogsExport());
  EXPECT_TRUE(control.isEnabled());
}

TEST_P(ExportLogsFormTest, AnExportStartedElsewhereDisablesItAndLeavesItsResultLineAlone) {
  ExportLogsButton control(*_services, GetParam());
  // The control's own export fails first, which leaves a result line that the later, successful
  // one could wrongly replace.
  blockTheNextSave();
  tap(control);
  finishExports();
  ASSERT_TRUE(control.failed());
  const QString ownResult = control.result();
  // With the folder gone the next save can use the same name and succeed, so the two outcomes
  // differ.
  ASSERT_TRUE(QDir(desktopFolder() + u'/' + LogBundle::fileName(_clock.now())).removeRecursively());

  // The tray menu or the palette exports now.
  TaskProbe<std::optional<QString>> elsewhere(_services->exportLogs());
  EXPECT_EQ(control.label(), L10n::desktopLogsWorking());
  EXPECT_FALSE(control.isEnabled());
  // The link form has no DButton to ask; in the button form, being disabled shows as an empty
  // onTap.
  if (!GetParam()) {
    EXPECT_FALSE(control.findChild<DButton*>()->options().onTap) << "the button is disabled";
  }
  tap(control);  // ignored while it runs
  finishExports();
  ASSERT_TRUE(elsewhere.done());
  // The probe's optional wraps the task's own. value_or flattens the two, so a task without a
  // value and an export without a result both fail here.
  EXPECT_TRUE(elsewhere.value().value_or(std::nullopt).has_value());
  EXPECT_EQ(control.result(), ownResult) << "the other export's outcome is not this control's";
  EXPECT_TRUE(control.failed());
  EXPECT_EQ(control.label(), L10n::desktopLogsExport());
  EXPECT_TRUE(control.isEnabled());
}

// Bool() runs each test with false and true; the names make the form readable in the test output.
INSTANTIATE_TEST_SUITE_P(Forms, ExportLogsFormTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "compact" : "button"; });

TEST_F(ExportLogsButtonTest, AFailedExportShowsTheFailureInTheDangerColour) {
  ExportLogsButton control(*_services, false);
  blockTheNextSave();
  tap(control);
  finishExports();
  EXPECT_TRUE(control.failed());
  EXPECT_EQ(control.result(), L10n::desktopLogsFailed());
  EXPECT_EQ(control.resultColor(), Palette::red());
  EXPECT_EQ(_notices, QStringList{L10n::desktopLogsFailed()}) << "the notice tells the same";
}

TEST_F(ExportLogsButtonTest, AControlGoneBeforeItsExportEndsIsNotTouched) {
  // Created on the heap so that it can be deleted while its export is still running.
  auto* control = new ExportLogsButton(*_services, false);
  tap(*control);
  ASSERT_TRUE(_services->exporting());
  delete control;
  finishExports();
  // The export belongs to the services and runs to its end without the control, so its one notice
  // still arrives.
  EXPECT_EQ(_notices.size(), 1);
}

TEST_F(ExportLogsButtonTest, TheLinkShowsTheHandOnlyWhileNoExportRuns) {
  ExportLogsButton control(*_services, true);
  auto* link = control.findChildren<StyledText*>().first();
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  // Started through the services and not by the link, yet the cursor must change at once, before
  // the event loop runs.
  TaskProbe<std::optional<QString>> elsewhere(_services->exportLogs());
  EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
  finishExports();
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace zelmor::testing
