/*
 * Walks a table of server loads and compares the title, colours and pill icon of each with the
 * expected ones, under the light theme and then the dark. The table holds palette getters instead
 * of colours, so both sides of a comparison are read under the theme in force at that moment. The
 * titles come from the English strings, which are loaded before the loops and reset after them.
 */
#include "ui/widgets/server_load_looks.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include "l10n/strings.h"
#include "tests/ui/theme_guard.h"
#include "ui/palette.h"
#include "ui/widgets/load_pill.h"

namespace {

using zelmor::AppTheme;
using zelmor::LoadPill;
using zelmor::Palette;
using zelmor::ServerLoad;
using zelmor::ServerLoadLooks;
using zelmor::Strings;
using zelmor::testing::ThemeGuard;

struct LooksRow {
  ServerLoad load;
  const char* title;
  QColor (*tint)();
  QColor (*text)();
  const char* icon;
};

TEST(ServerLoadLooks, EachClassHasItsTitleTintTextColourAndPillIcon) {
  ThemeGuard guard;
  Strings::resetForTesting();
  // Blocks until the loading coroutine ends, so the titles are there before the first comparison.
  QCoro::waitFor(Strings::load(QStringLiteral("en")));
  const LooksRow rows[] = {
      {ServerLoad::free, "Free", &Palette::green, &Palette::greenText, "people"},
      {ServerLoad::medium, "Busy", &Palette::amber, &Palette::amberText, "people"},
      {ServerLoad::crowded, "Crowded", &Palette::coral, &Palette::coralText, "people"},
      {ServerLoad::down, "Down", &Palette::coral, &Palette::coralText, "wifi_off"},
      {ServerLoad::closed, "Closed", &Palette::coral, &Palette::coralText, "people"},
  };
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    for (const LooksRow& row : rows) {
      EXPECT_EQ(ServerLoadLooks::title(row.load), QLatin1String(row.title));
      EXPECT_EQ(ServerLoadLooks::tint(row.load), row.tint()) << row.title;
      EXPECT_EQ(ServerLoadLooks::textColor(row.load), row.text()) << row.title;
      EXPECT_EQ(LoadPill(row.load).iconName(), QLatin1String(row.icon)) << row.title;
    }
  }
  Strings::resetForTesting();
}

}  // namespace
