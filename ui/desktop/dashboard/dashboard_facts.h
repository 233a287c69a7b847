#pragma once

#include <QColor>
#include <QLocale>
#include <QString>
#include <functional>
#include <vector>

#include "core/servers/server.h"

namespace zelmor {

class ConnectionController;

// What the dashboard shows, worked out from the stores at each build.
namespace dashboard_facts {

// The greeting for a local hour: night to 4, morning to 11, afternoon to 17, evening after.
QString greeting(int hour);

// The server the hero names: the one in use, else the selected exit, else the suggested one.
ServerPtr placeServer(const ConnectionController& controller);

// The first letter of the day's short name in the locale, upper-cased.
QString dayInitial(Qt::DayOfWeek day, const QLocale& locale);

struct CheckItem {
  QString text;
  bool done = false;
};
// The security check-up's four items, in order.
std::vector<CheckItem> checkup();
// n done of 4 as a whole percentage.
int checkupPercent(int done);

struct Badge {
  QString icon;
  QString text;
  bool earned = false;
  std::function<QColor()> color;
};
// The five achievements, in order.
std::vector<Badge> badges();

}  // namespace dashboard_facts

}  // namespace zelmor
