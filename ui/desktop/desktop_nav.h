#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "ui/desktop/desktop_page.h"

namespace zelmor {

// The desktop's navigation: the page shown and the server location the servers page inspects.
// Static over one hidden instance, which carries the change signals.
class DesktopNav : public QObject {
  Q_OBJECT

public:
  static DesktopPage page();
  // Shows `page` and gives it back.
  static DesktopPage go(DesktopPage page);
  static std::optional<QString> inspected();
  static void setInspected(std::optional<QString> location);

  // The object whose signals tell of changes.
  static DesktopNav& notifier();
  static void resetForTesting();

signals:
  void pageChanged(DesktopPage page);
  void inspectedChanged();

private:
  using QObject::QObject;

  DesktopPage _page = DesktopPage::home;
  std::optional<QString> _inspected;
};

}  // namespace zelmor
