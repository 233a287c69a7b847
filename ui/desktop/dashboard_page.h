#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zelmor {

class ConnectionController;
class DashboardHero;
class DesktopScope;

// The dashboard: the hero banner, four quick switches and two tools on the left; the week, the
// security check-up and the achievements on the right. It keeps no state: its body is built again
// at every notification of the controller, every desktop settings change and every language
// change, keeping the scroll position.
class DashboardPage : public QWidget {
  Q_OBJECT

public:
  explicit DashboardPage(QWidget* parent = nullptr);

  // The banner of the last build.
  DashboardHero* hero() const { return _hero; }

protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void _wire();
  void _rebuild();
  QWidget* _buildBody(DesktopScope& scope);
  QWidget* _switches();
  QWidget* _tools(DesktopScope& scope);

  QVBoxLayout* _layout;
  QScrollArea* _scroll;
  DashboardHero* _hero = nullptr;
  bool _wired = false;
};

}  // namespace zelmor
