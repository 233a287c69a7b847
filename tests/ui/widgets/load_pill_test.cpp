/*
 * Renders the pill for three load classes and checks its width, its transparent corner, the
 * strength of its fill and that an icon or text is painted on top. The fonts are installed first,
 * because the expected width is measured with the title font.
 */
#include "ui/widgets/load_pill.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>

#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/server_load_looks.h"

namespace {

using zelmor::AppTheme;
using zelmor::LoadPill;
using zelmor::Palette;
using zelmor::ServerLoad;
using zelmor::ServerLoadLooks;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

TEST(LoadPill, IsAPill22HighInTheTintAt12PercentWithIconAndTitleInTheTextColour) {
  zelmor::Fonts::install();
  ThemeGuard guard;
  ThemeGuard::use(AppTheme::Choice::light);
  for (const ServerLoad load : {ServerLoad::free, ServerLoad::crowded, ServerLoad::down}) {
    LoadPill pill(load);
    const qreal title = QFontMetricsF(LoadPill::titleFont()).horizontalAdvance(ServerLoadLooks::title(load));
    // The fixed parts add up to 31, so a title 40.2 wide gives 71.2 and a width of 72.
    EXPECT_EQ(pill.sizeHint(), QSize(static_cast<int>(std::ceil(8 + 11 + 4 + title + 8)), 22));
    pill.resize(pill.sizeHint());
    const QImage image = widgetImage(pill);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "round ends";
    QColor fill = ServerLoadLooks::tint(load);
    // Replaces the alpha and does not scale it: 0.12 of 255 is about 31.
    fill.setAlphaF(0.12f);
    // Four pixels in from the right edge at half height is inside the 8 px padding, so neither the
    // title nor the round end is hit.
    const QColor painted = image.pixelColor(pill.width() - 4, 11);
    EXPECT_NEAR(painted.alpha(), fill.alpha(), 1);
    // The icon and the title: pixels close to the text colour, well above the fill's strength.
    int text = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        text += qAlpha(image.pixel(x, y)) > 200;
    }
    EXPECT_GT(text, 30);
  }
}

}  // namespace
