/*
 * Checks the button's size, painted look and clicks on real widgets. Layout and clicks need a
 * shown window around the button, while the look is read from an image of a bare button, once per
 * theme. The fixture installs the fonts before each test, since the label font is expected to be
 * Poppins.
 */
#include "ui/widgets/filled_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/ui/test_window.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::FilledButton;
using zelmor::Palette;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

class FilledButtonTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  ThemeGuard guard;
};

TEST_F(FilledButtonTest, IsAtLeast56HighAndStretchesToTheWidthItIsGiven) {
  auto* button = new FilledButton(QStringLiteral("Connect"));
  zelmor::testing::TestWindow window(button);
  window.resize(500, 120);
  window.show();
  EXPECT_EQ(button->width(), 500);
  // The window is 120 high, so a button that also stretched vertically would fail here.
  EXPECT_EQ(button->height(), 56) << "not taller than it needs";
  EXPECT_GE(button->sizeHint().height(), 56);
  const QFont font = FilledButton::labelFont();
  EXPECT_EQ(font.family(), QStringLiteral("Poppins"));
  EXPECT_EQ(font.pixelSize(), 17);
  EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST_F(FilledButtonTest, PaintsAnAccentStadiumWithAWhiteLabelAndADisabledLook) {
  for (const AppTheme::Choice choice : {AppTheme::Choice::light, AppTheme::Choice::dark}) {
    ThemeGuard::use(choice);
    FilledButton button(QStringLiteral("Connect"));
    button.resize(300, 56);
    QImage image = widgetImage(button);
    // The ends are semicircles: a corner is clear, the middle of the left end is filled.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    // x = 40 is past the rounded end, whose radius is 28, so this pixel is on the straight part
    // and to the left of the label.
    EXPECT_EQ(image.pixelColor(40, 10), Palette::accent());
    EXPECT_EQ(image.pixelColor(2, 28), Palette::accent());
    bool whiteLabel = false;
    // Glyph positions are not fixed, so the middle row is searched for one fully white pixel.
    for (int x = 100; x < 200 && !whiteLabel; ++x)
      whiteLabel = image.pixel(x, 28) == 0xFFFFFFFFu;
    EXPECT_TRUE(whiteLabel);

    button.setEnabled(false);
    image = widgetImage(button);
    QColor veil = Palette::ink();
    veil.setAlphaF(0.12);
    // The veil's alpha is about 30 of 255. An accent fill left beneath it would keep the pixel
    // opaque and fail.
    EXPECT_NEAR(qAlpha(image.pixel(40, 10)), veil.alpha(), 1);
    EXPECT_NE(image.pixelColor(40, 10), Palette::accent());
  }
}

TEST_F(FilledButtonTest, AClickRunsItAndADisabledButtonIgnoresIt) {
  auto* button = new FilledButton(QStringLiteral("Connect"));
  zelmor::testing::TestWindow window(button);
  window.resize(200, 56);
  window.show();
  QSignalSpy clicked(button, &FilledButton::clicked);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 28));
  EXPECT_EQ(clicked.count(), 1);
  button->setEnabled(false);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 28));
  // The count stays at 1: the same click at the same place adds nothing once the button is
  // disabled.
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
