/*
 * Records what a key cap paints and measures the area drawn in the text colour, to tell whether
 * the label became a small icon or a written word.
 */
#include "ui/desktop/kit/kbd.h"

#include <gtest/gtest.h>

#include "tests/ui/paint_recorder.h"
#include "tests/ui/theme_guard.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::Kbd;
using zelmor::testing::PaintRecorder;

class KbdTest : public ::testing::Test {
protected:
  void SetUp() override { zelmor::Fonts::install(); }
  zelmor::testing::ThemeGuard guard;
};

TEST_F(KbdTest, TheReturnLabelIsAnIconAnyOtherTheWord) {
  for (const QString& label : {QStringLiteral("↵"), QStringLiteral("Enter")}) {
    Kbd cap(label, false);
    cap.resize(cap.sizeHint());
    EXPECT_EQ(cap.height(), Kbd::capHeight);
    PaintRecorder recorder(cap.size());
    cap.render(&recorder);
    // What is drawn in the text colour: the 13-pixel icon, or the word, which is wider.
    QRectF content;
    // Unites the bounds of the matching shapes, so a word drawn as several glyphs is measured as
    // one width. Fills in other colours do not count.
    for (const PaintRecorder::Shape& shape : recorder.shapes()) {
      if (shape.filled() && shape.brush.color() == zelmor::Palette::textSecondary())
        content |= shape.devicePath().boundingRect();
    }
    // Without this, a cap that drew nothing would have width 0 and pass the icon's upper limit.
    ASSERT_FALSE(content.isEmpty()) << label.toStdString();
    EXPECT_EQ(Kbd::isReturnKey(label), label == QStringLiteral("↵"));
    if (Kbd::isReturnKey(label)) {
      EXPECT_LE(content.width(), 13.5);
    } else {
      EXPECT_GT(content.width(), 20);
    }
  }
  EXPECT_GT(Kbd::widthFor(QStringLiteral("Enter")), Kbd::widthFor(QStringLiteral("↵")));
}

}  // namespace
