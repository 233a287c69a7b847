/*
 * Proves that the servers page, its context menu, the exclusions panes and their two add dialogs
 * take their wording from the text table. Each fixture loads a table whose strings are wrapped in
 * marks; a test then brings the interface into several states and has MarkedTexts strip the marked
 * parts and the allowed literals from what is shown. Letters left over mean a hard-coded text. The
 * table must be loaded before the widgets are built.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/ui/desktop/exclusions/exclusions_fixture.h"
#include "tests/ui/desktop/marked_texts.h"
#include "tests/ui/desktop/servers/servers_page_fixture.h"
#include "ui/desktop/exclusions/add_app_dialog.h"
#include "ui/desktop/exclusions/add_site_dialog.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/servers/server_table_row.h"

namespace zelmor::testing {
namespace {

class ServersTextsTest : public ServersPageFixture {
protected:
  // The base set-up goes first, and the page is built lazily by the test, so its first texts
  // already come from the marked table.
  void SetUp() override {
    ServersPageFixture::SetUp();
    MarkedTexts::load(QDir(_dir.path()));
    list({server("de-1", "Berlin", {"vless", "hysteria2"}, "DE"),
          server("us-1", "New York", {"vless"}, "US")});
  }
  // The page is destroyed by the base tear-down while the marked table is still in place; the
  // static strings are reset after that, for later tests.
  void TearDown() override {
    ServersPageFixture::TearDown();
    Strings::resetForTesting();
  }
};

TEST_F(ServersTextsTest, EveryTextOfThePageAndItsMenuComesFromTheTexts) {
  service({Start::ok()});
  // City names are data and key hints are literals, so neither carries marks.
  const QStringList allowed = {QStringLiteral("Berlin"), QStringLiteral("New York"),
                               QStringLiteral("Enter"),  QStringLiteral("Ctrl+D"),
                               QStringLiteral("Ctrl+R"), QStringLiteral("Ctrl+K")};
  page();
  MarkedTexts::expectMarked(root(), allowed);
  connectToEnd(byHost(QStringLiteral("de-1")));
  MarkedTexts::expectMarked(root(), allowed);
  // The menu opens inside the root, so the next check of the root covers its entries too.
  QTest::mouseClick(page().tableRows()[0], Qt::RightButton);
  ASSERT_NE(popup(), nullptr);
  MarkedTexts::expectMarked(root(), allowed);
  closePopups();
}

class ExclusionsTextsTest : public ExclusionsFixture {
protected:
  void SetUp() override {
    ExclusionsFixture::SetUp();
    MarkedTexts::load(QDir(_dir.path()));
  }
  void TearDown() override {
    ExclusionsFixture::TearDown();
    Strings::resetForTesting();
  }
};

TEST_F(ExclusionsTextsTest, EveryTextOfEachPaneAndBothDialogsComesFromTheTexts) {
  process(200, ::getuid(), QStringLiteral("/opt/tool/tool"));
  SplitTunneling::addApp(
      ExcludedApp{QStringLiteral("tool"), QStringLiteral("tool"), QStringLiteral("/opt/tool/tool"), true});
  SplitTunneling::addSite(QStringLiteral("example.org"), true);
  // The data the page shows: the fixture's preset and service titles, their domains and ranges,
  // the app and the site.
  QStringList allowed = {QStringLiteral("tool"), QStringLiteral("example.org"), QStringLiteral("Ctrl+K"),
                         QStringLiteral("/opt/…/app"), QStringLiteral("/…/")};
  for (const auto* presets : {&SplitTunneling::presets(), &SplitTunneling::universal()})
    for (const SplitPreset& preset : *presets) {
      allowed << *SplitPreset::pick(preset.title);
      for (const SplitService& service : preset.services)
        allowed << service.title << service.domains << service.cidrs;
    }
  std::sort(allowed.begin(), allowed.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });

  for (const ExclusionPane& pane : {ExclusionPane::apps(), ExclusionPane::sites(), ExclusionPane::universal(),
                                    ExclusionPane::preset(QStringLiteral("banks"))}) {
    page().setPane(pane);
    flush();
    MarkedTexts::expectMarked(window(), allowed);
  }
  // Switching the feature on and taking a site away changes what the sites pane has to show, so it
  // is checked a second time.
  SplitTunneling::setEnabled(true);
  SplitTunneling::removeSite(SplitTunneling::list().sites[0]);
  page().setPane(ExclusionPane::sites());
  flush();
  MarkedTexts::expectMarked(window(), allowed);

  page().setPane(ExclusionPane::apps());
  QTest::mouseClick(page().addButton(), Qt::LeftButton);
  flush();
  ASSERT_NE(overlay(), nullptr);
  MarkedTexts::expectMarked(*overlay(), allowed);
  // Escape goes to the widget that has the focus, to leave this dialog before the other one is
  // opened.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  flush();
  page().setPane(ExclusionPane::sites());
  QTest::mouseClick(page().addButton(), Qt::LeftButton);
  flush();
  ASSERT_NE(overlay(), nullptr);
  MarkedTexts::expectMarked(*overlay(), allowed);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  flush();
}

}  // namespace
}  // namespace zelmor::testing
