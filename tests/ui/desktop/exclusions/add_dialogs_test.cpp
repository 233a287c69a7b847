/*
 * Drives the add-app and add-site dialogs of the exclusions page with simulated mouse and keyboard
 * input and checks what arrives in the SplitTunneling store. A test opens a dialog through the
 * page's add button, finds it inside the open overlay, types or clicks, and flushes before it
 * asserts. The flush matters because closing is animated and widgets are deleted later, so a
 * dialog pointer must not be used once its dialog has closed. The store is static state that the
 * fixture loads again for each test.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "l10n/l10n.h"
#include "tests/ui/desktop/exclusions/exclusions_fixture.h"
#include "ui/desktop/exclusions/add_app_dialog.h"
#include "ui/desktop/exclusions/add_site_dialog.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/hover_tile.h"

namespace zelmor::testing {
namespace {

class AddDialogsTest : public ExclusionsFixture {
protected:
  // overlay() skips an overlay that is closing, so this turns false when the close begins, not
  // when the fade ends.
  bool dialogOpen() const { return overlay() != nullptr; }

  // The pane is set first because the same add button serves both panes and opens the dialog of
  // the current one. The result is null when no overlay opened or when it holds another kind of
  // dialog.
  AddAppDialog* openAddApp() {
    page().setPane(ExclusionPane::apps());
    QTest::mouseClick(page().addButton(), Qt::LeftButton);
    flush();
    return overlay() ? overlay()->findChild<AddAppDialog*>() : nullptr;
  }

  AddSiteDialog* openAddSite() {
    page().setPane(ExclusionPane::sites());
    QTest::mouseClick(page().addButton(), Qt::LeftButton);
    flush();
    return overlay() ? overlay()->findChild<AddSiteDialog*>() : nullptr;
  }

  // Types the text into the field as a user would, then presses Enter.
  void enter(QLineEdit* field, const QString& text) {
    // The clear matters when the field already holds text, since keyClicks inserts at the cursor
    // and does not replace.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    flush();
  }

  void closeDialogs() {
    // The focus widget is asked for again on each turn, as closing one dialog can move the focus.
    // No flush is needed between the presses, because an overlay that is already closing no longer
    // counts as open.
    while (dialogOpen())
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    flush();
  }
};

TEST_F(AddDialogsTest, TheAddAppEnterTakesATypedPathWhoseLastPartNamesAFile) {
  // The last three fields are compared only for a case that is taken; a refused one leaves them
  // empty.
  struct Case {
    const char* typed;
    bool taken;
    const char* name;
    const char* exe;
    const char* path;
  };
  // "/opt/Vendor/App.EXE" keeps its spelling as path and exe, while the name loses the extension.
  // A trailing slash, "." and ".." name no file and are refused. Outer spaces are trimmed, and a
  // bare "firefox" serves as name, exe and path alike.
  const Case cases[] = {
      {"/opt/Vendor/App.EXE", true, "App", "App.EXE", "/opt/Vendor/App.EXE"},
      {"/opt/Vendor/bin/", false, "", "", ""},
      {"", false, "", "", ""},
      {"/opt/tools/.", false, "", "", ""},
      {"/opt/tools/..", false, "", "", ""},
      {"  /opt/tools/run.exe  ", true, "run", "run.exe", "/opt/tools/run.exe"},
      {"firefox", true, "firefox", "firefox", "firefox"},
  };
  for (const Case& c : cases) {
    // The store is not emptied between the cases, so each is measured against the size before it:
    // 1 after the first, still 1 through the four refused ones, then 2 and 3.
    const std::size_t before = SplitTunneling::apps().size();
    AddAppDialog* dialog = openAddApp();
    ASSERT_NE(dialog, nullptr) << c.typed;
    enter(dialog->pathField(), QString::fromUtf8(c.typed));
    EXPECT_EQ(dialogOpen(), !c.taken) << c.typed;
    if (c.taken) {
      ASSERT_EQ(SplitTunneling::apps().size(), before + 1) << c.typed;
      // New apps are appended, so the last entry is the one just added.
      const ExcludedApp& added = SplitTunneling::apps().back();
      EXPECT_EQ(added.name, QString::fromUtf8(c.name)) << c.typed;
      EXPECT_EQ(added.exe, QString::fromUtf8(c.exe)) << c.typed;
      EXPECT_EQ(added.path, QString::fromUtf8(c.path)) << c.typed;
      EXPECT_TRUE(added.enabled);
    } else {
      EXPECT_EQ(SplitTunneling::apps().size(), before) << c.typed;
      // A refused Enter leaves the dialog open. It has to go before the next case, or overlay()
      // could return this old one in place of the new.
      closeDialogs();
    }
  }
}

TEST_F(AddDialogsTest, OnePathTwiceInTwoCasesIsOneEntryAndClosesBothTimes) {
  // Paths are compared without regard to case. The second Enter closes the dialog as a success
  // would, yet adds nothing, and the first spelling stays in the store.
  for (const char* typed : {"/opt/Tool/app", "/OPT/tool/APP"}) {
    AddAppDialog* dialog = openAddApp();
    ASSERT_NE(dialog, nullptr);
    enter(dialog->pathField(), QString::fromUtf8(typed));
    EXPECT_FALSE(dialogOpen()) << typed;
  }
  ASSERT_EQ(SplitTunneling::apps().size(), 1u);
  EXPECT_EQ(SplitTunneling::apps()[0].path, QStringLiteral("/opt/Tool/app"));
}

TEST_F(AddDialogsTest, TheRunningListOffersTheSortedProgramsButTheSystemsOwnAndAddsByName) {
  const unsigned int me = ::getuid();
  // Each process needs a number of its own, because the folder is named after it and a second exe
  // link in one folder would fail.
  int pid = 300;
  for (const char* exe : {"/usr/bin/zeal", "/usr/bin/Atom", "/usr/lib/systemd/systemd",
                          "/usr/bin/dbus-daemon", "/usr/bin/dbus-broker", "/usr/bin/dbus-broker-launch",
                          "/opt/zelmor/zelmor_vpn", "/opt/zelmor/brenvik", "/usr/bin/code"})
    process(pid++, me, QString::fromUtf8(exe));
  // The processes have to be in place before this call: it builds the page, which reads the proc
  // folder once.
  AddAppDialog* dialog = openAddApp();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->offered(),
            (QStringList{QStringLiteral("atom"), QStringLiteral("code"), QStringLiteral("zeal")}))
      << "lower-cased by the page, sorted, without the system's own";
  ASSERT_EQ(dialog->runningRows().size(), 3);
  // Row 1 of the sorted list is "code". The reader delivers bare program names, so the same word
  // becomes name, exe and path of the new entry.
  QTest::mouseClick(dialog->runningRows()[1], Qt::LeftButton);
  flush();
  EXPECT_FALSE(dialogOpen());
  ASSERT_EQ(SplitTunneling::apps().size(), 1u);
  EXPECT_EQ(SplitTunneling::apps()[0],
            (ExcludedApp{QStringLiteral("code"), QStringLiteral("code"), QStringLiteral("code"), true}));
  EXPECT_EQ(page().itemRows().size(), 1);
}

TEST_F(AddDialogsTest, EscAndTheCloseButtonLeaveEitherDialogWithoutAdding) {
  ASSERT_NE(openAddApp(), nullptr);
  // The path would be accepted on Enter, so an empty list at the end shows that leaving the dialog
  // discards valid text.
  QTest::keyClicks(overlay()->findChild<AddAppDialog*>()->pathField(), QStringLiteral("/opt/x/app"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  flush();
  EXPECT_FALSE(dialogOpen());
  ASSERT_NE(openAddApp(), nullptr);
  QTest::mouseClick(overlay()->findChild<AddAppDialog*>()->findChild<DButton*>(QStringLiteral("closeButton")),
                    Qt::LeftButton);
  flush();
  EXPECT_FALSE(dialogOpen());
  EXPECT_TRUE(SplitTunneling::apps().empty());

  AddSiteDialog* site = openAddSite();
  ASSERT_NE(site, nullptr);
  QTest::keyClicks(site->field(), QStringLiteral("example.org"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  flush();
  EXPECT_FALSE(dialogOpen());
  site = openAddSite();
  ASSERT_NE(site, nullptr);
  QTest::keyClicks(site->field(), QStringLiteral("example.org"));
  QTest::mouseClick(site->findChild<DButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
  flush();
  EXPECT_FALSE(dialogOpen());
  EXPECT_TRUE(SplitTunneling::list().sites.empty());
  EXPECT_TRUE(events(QStringLiteral("split_site_added")).empty());
}

TEST_F(AddDialogsTest, TheSiteCaptionFollowsTheTextAndAFullAddressIsStoredAsItsHost) {
  AddSiteDialog* dialog = openAddSite();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), dialog->field()) << "the field has the focus";
  // A caption without a host is a single space, not an empty string.
  EXPECT_EQ(dialog->caption(), QStringLiteral(" "));
  EXPECT_FALSE(dialog->addButton()->isEnabled());
  QTest::keyClicks(dialog->field(), QStringLiteral("not a host"));
  EXPECT_EQ(dialog->caption(), QStringLiteral(" "));
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  flush();
  EXPECT_TRUE(dialogOpen()) << "Enter on no host does nothing";

  dialog->field()->clear();
  // The scheme, path and query fall away and "shop.example.com" remains, both in the caption and
  // in the stored site.
  QTest::keyClicks(dialog->field(), QStringLiteral("https://shop.example.com/cart?id=1"));
  EXPECT_EQ(dialog->caption(), QStringLiteral("shop.example.com"));
  EXPECT_TRUE(dialog->addButton()->isEnabled());
  // The switch starts on, so one click turns it off, and the stored site must carry that choice.
  QTest::mouseClick(dialog->subdomainsSwitch(), Qt::LeftButton);
  EXPECT_FALSE(dialog->subdomains());
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  flush();
  EXPECT_FALSE(dialogOpen());
  ASSERT_EQ(SplitTunneling::list().sites.size(), 1u);
  EXPECT_EQ(SplitTunneling::list().sites[0].domain, QStringLiteral("shop.example.com"));
  EXPECT_FALSE(SplitTunneling::list().sites[0].includeSubdomains);
  ASSERT_EQ(events(QStringLiteral("split_site_added")).size(), 1u);
  EXPECT_EQ(events(QStringLiteral("split_site_added")).front()["source"], "manual");
  EXPECT_EQ(page().itemRows().size(), 1);
}

TEST_F(AddDialogsTest, ASiteListedAlreadyClosesTheDialogWithoutAnEvent) {
  // This add goes straight to the store and logs the one event counted below; the dialog's repeat
  // must not log a second.
  SplitTunneling::addSite(QStringLiteral("example.org"), true);
  AddSiteDialog* dialog = openAddSite();
  ASSERT_NE(dialog, nullptr);
  enter(dialog->field(), QStringLiteral("example.org"));
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(SplitTunneling::list().sites.size(), 1u);
  EXPECT_EQ(events(QStringLiteral("split_site_added")).size(), 1u) << "the first add's alone";
}

}  // namespace
}  // namespace zelmor::testing
