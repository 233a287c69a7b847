/*
 * Builds the settings, support and dashboard pages with a marked set of texts and checks that
 * whatever they show without a mark is on a short list of allowed literals and data. SetUp loads
 * the marked texts, and show() then puts one page at a time into a new root, while the traffic and
 * the services are made on first use and shared between pages. TearDown goes the other way,
 * widgets first, and resets the strings so that the marked ones don't reach later tests.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "l10n/app_language.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/desktop/marked_texts.h"
#include "ui/desktop/dashboard/dashboard_facts.h"
#include "ui/desktop/dashboard_page.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/settings_page.h"
#include "ui/desktop/support_page.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {
namespace {

// The settings, dashboard and support pages in a language whose every text is marked: what they
// show outside the marks is a literal of theirs or data.
class OwnPagesTextsTest : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    MarkedTexts::load(QDir(_texts.path()));
    list({server("de-1", "Berlin", {"vless"})});
  }

  void TearDown() override {
    _root.reset();
    _services.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    Strings::resetForTesting();
    ConnectionFixture::TearDown();
  }

  template <typename Page>
  QWidget& show() {
    // The previous page goes before the next is built, so a reference returned earlier is dead
    // after this call.
    _root.reset();
    if (!_traffic) _traffic = std::make_unique<LiveTraffic>(controller());
    if (!_services) _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
    _root = std::make_unique<QWidget>();
    _root->resize(1200, 780);
    new DesktopScope(_root.get(), controller(), _services.get(), *_traffic);
    auto* page = new Page(_root.get());
    page->resize(1200, 780);
    _root->show();
    return *_root;
  }

  static QStringList dayInitials() {
    // Qt counts the days from Monday as 1 to Sunday as 7, so this gives seven initials.
    QStringList initials;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
      initials << dashboard_facts::dayInitial(static_cast<Qt::DayOfWeek>(day), AppLanguage::locale());
    return initials;
  }

  QTemporaryDir _texts;
  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  std::unique_ptr<QWidget> _root;
};

TEST_F(OwnPagesTextsTest, EveryTextOfTheThreePagesComesFromTheTextsButTheirLiterals) {
  service({Start::ok()});
  controller().select(byHost(QStringLiteral("de-1")));
  MarkedTexts::expectMarked(show<SettingsPage>(), {QStringLiteral("Ctrl+K"), QStringLiteral("Ctrl+Q"),
                                                   QStringLiteral("Ctrl+Alt+Z")});
  MarkedTexts::expectMarked(show<SupportPage>(), {QStringLiteral("Ctrl+Enter"), QStringLiteral("Ctrl+K")});
  QStringList dashboard = {QStringLiteral(" · Ctrl+,"), QStringLiteral("%"), QStringLiteral("Ctrl+2"),
                           QStringLiteral("Ctrl+K"), QStringLiteral("Berlin")};
  // The initials follow the locale rather than the loaded texts, so they carry no mark.
  dashboard << dayInitials();
  MarkedTexts::expectMarked(show<DashboardPage>(), dashboard);
  connectToEnd();
  // The same allowance has to hold once connected, when the page may show other texts.
  MarkedTexts::expectMarked(show<DashboardPage>(), dashboard);
}

}  // namespace
}  // namespace zelmor::testing
