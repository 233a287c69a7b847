/*
 * Checks that a host can paint a picture of its child, moved and faded by a look, while the child
 * stays visible but does not paint. The child fills its left half with opaque black and counts its
 * paints, so the alpha of a pixel tells where the picture landed and the count tells whether the
 * child took part. The tests set a look first and then read pixels from an image of the window.
 */
#include "ui/widgets/snapshot_host.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/ui/test_window.h"
#include "tests/ui/widget_image.h"

namespace {

using zelmor::SnapshotHost;
using zelmor::testing::widgetImage;

// Paints a left half black and a right half clear, and counts its paints.
class HalfBlock : public QWidget {
public:
  HalfBlock() { setMinimumSize(40, 20); }
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
  }
};

class Host : public SnapshotHost {
public:
  using SnapshotHost::setLook;
  using SnapshotHost::SnapshotHost;
};

class SnapshotHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    block = new HalfBlock;
    host = new Host(block);
    window.add(host);
    window.resize(40, 20);
    window.show();
  }

  zelmor::testing::TestWindow window;
  HalfBlock* block = nullptr;
  Host* host = nullptr;
};

TEST_F(SnapshotHostTest, PaintsThePictureWithTheLooksOpacityAndOffsetInsteadOfTheLiveChild) {
  host->setLook({1, QPointF(20, 0), 0.5});
  ASSERT_TRUE(host->showsSnapshot());
  // Read after setLook, so a paint made while the picture is taken does not count against the
  // child.
  const int paintsWithPicture = block->paints;
  const QImage image = widgetImage(window);
  EXPECT_EQ(block->paints, paintsWithPicture) << "the live child does not paint";
  EXPECT_EQ(qAlpha(image.pixel(5, 10)), 0) << "moved right by 20";
  // Column 25 shows column 5 of the child, inside its black half; half of 255 is 127.5, hence 128
  // give or take 1.
  EXPECT_NEAR(qAlpha(image.pixel(25, 10)), 128, 1);
  EXPECT_TRUE(block->isVisible()) << "still in place for layout and focus";

  host->setLook({});
  EXPECT_FALSE(host->showsSnapshot());
  const QImage plain = widgetImage(window);
  EXPECT_GT(block->paints, paintsWithPicture);
  EXPECT_EQ(qAlpha(plain.pixel(5, 10)), 255);
  EXPECT_EQ(qAlpha(plain.pixel(25, 10)), 0);
}

TEST_F(SnapshotHostTest, TakesTheSizeOfItsChildAndANewPictureAfterAResize) {
  EXPECT_EQ(block->geometry(), QRect(0, 0, 40, 20));
  host->setLook({1, {}, 0.99});
  window.resize(80, 20);
  const QImage image = widgetImage(window);
  EXPECT_EQ(block->width(), 80);
  // The black half is now 40 wide. A picture kept from the old width would end its black at 20 and
  // leave column 35 clear. At opacity 0.99 black has an alpha of about 252.
  EXPECT_GT(qAlpha(image.pixel(35, 10)), 240) << "the picture of the wider child";
  EXPECT_EQ(qAlpha(image.pixel(45, 10)), 0);
}

TEST_F(SnapshotHostTest, ANothingLookNeedsNoPicture) {
  host->setLook({1, {}, 0});
  EXPECT_TRUE(host->showsSnapshot());
  EXPECT_EQ(qAlpha(widgetImage(window).pixel(5, 10)), 0);
}

}  // namespace
