#pragma once

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "core/servers/server_choice.h"
#include "core/servers/server_shortlist.h"
#include "tests/core/vpn/connection_fixture.h"
#include "tests/ui/test_window.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/servers/popup_menu.h"
#include "ui/desktop/servers_page.h"
#include "ui/desktop/system/desktop_window.h"

namespace zelmor::testing {

// The servers page under a desktop root, on the real controller over the fake tunnel service.
class ServersPageFixture : public ConnectionFixture {
protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    DesktopNav::resetForTesting();
    ServerShortlist::resetForTesting();
    ServerShortlist::load();
    ServerChoice::resetForTesting();
    ServerChoice::load();
  }

  void TearDown() override {
    closePopups();
    _root.reset();
    _services.reset();
    if (_traffic) _traffic->dispose();
    _traffic.reset();
    DesktopNav::resetForTesting();
    ConnectionFixture::TearDown();
  }

  QWidget& root() {
    if (!_root) {
      _root = std::make_unique<TestWindow>();
      _traffic = std::make_unique<LiveTraffic>(controller());
      _services = std::make_unique<DesktopServices>(controller(), DesktopWindow::instance());
      new DesktopScope(_root.get(), controller(), _services.get(), *_traffic);
      _root->resize(1200, 780);
    }
    return *_root;
  }

  // A page made now, shown and given the focus as the shell shows it.
  ServersPage& page() {
    if (!_page) {
      _page = new ServersPage(&root());
      _root->add(_page);
      root().show();
      root().activateWindow();
      QApplication::processEvents();
    }
    return *_page;
  }

  // The page made again, as the shell does when it is selected anew.
  ServersPage& newPage() {
    delete _page.data();
    return page();
  }

  PopupMenu* popup() { return _root ? PopupMenu::openIn(_root.get()) : nullptr; }

  void closePopups() {
    while (PopupMenu* open = popup())
      open->dismiss();
    QApplication::processEvents();
  }

  // Clicks the entry of the open menu whose value is `value`.
  bool choose(const QString& value) {
    PopupMenu* menu = popup();
    if (!menu) return false;
    const QRect line = menu->entryRect(value);
    if (line.isEmpty()) return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, line.center());
    return true;
  }

  std::unique_ptr<TestWindow> _root;
  std::unique_ptr<LiveTraffic> _traffic;
  std::unique_ptr<DesktopServices> _services;
  QPointer<ServersPage> _page;
};

}  // namespace zelmor::testing
