// The gallery's mascot sheets and frames, through the real tool writing real PNG files.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "tests/ui/zelmor_gallery_fixture.h"

namespace {

using zelmor::testing::ChildResult;
using zelmor::testing::ZelmorGalleryFixture;

class ZelmorGalleryMascot : public ZelmorGalleryFixture {
protected:
  // One frame of the mascot with the given keys, read back; null when the tool failed.
  QImage frame(const QStringList& keys) {
    // The counter gives each call a file of its own, frame-1.png, frame-2.png and so on, so a test
    // can take several frames without one run overwriting another's.
    const QString file = path(QStringLiteral("frame-%1.png").arg(++_frames));
    const ChildResult run =
        gallery(QStringList{QStringLiteral("frame"), QStringLiteral("mascot"), file} + keys);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot stand in
    // a function that returns an image. The caller goes on after a failure.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One pixel format for all frames, so that comparing two of them compares colours and not how
    // each PNG was decoded.
    return QImage(file).convertToFormat(QImage::Format_ARGB32);
  }

private:
  int _frames = 0;
};

TEST_F(ZelmorGalleryMascot, WritesTheMoodsTheHopAndTheTapInBothThemes) {
  const ChildResult run = gallery({output.path(), QStringLiteral("mascot")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  for (const char* sheet : {"mascot", "mascot-hop", "mascot-tap"}) {
    for (const char* theme : {"light", "dark"}) {
      const QImage image =
          png(QStringLiteral("mascot/%1-%2.png").arg(QLatin1String(sheet), QLatin1String(theme)));
      // A sheet that was not written reads back as a null image of width 0, so it fails the width
      // check below as well.
      EXPECT_FALSE(image.isNull()) << sheet << " " << theme;
      // 14, 10 and 11 frames of 1.6 × 96 pixels side by side.
      EXPECT_GT(image.width(), 10 * 154) << sheet;
    }
  }
}

TEST_F(ZelmorGalleryMascot, AFrameIsThePaintedSquareOfOnePointSixSides) {
  const QImage image =
      frame({QStringLiteral("mood=happy"), QStringLiteral("side=100"), QStringLiteral("t=0.5")});
  // 1.6 × 100 is 160. A wrong size ends the test here, before the fixed pixel positions below are
  // read.
  ASSERT_EQ(image.size(), QSize(160, 160));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(80, 60)), 255) << "the body";
}

TEST_F(ZelmorGalleryMascot, ChangesAndTapsApplyWhenTheSteppingReachesThem) {
  const QStringList side{QStringLiteral("side=100")};
  // A change to sleepy at 0 has settled by 2 s with the phase of a mascot made sleepy.
  const QImage changed = frame(side + QStringList{QStringLiteral("at=sleepy@0"), QStringLiteral("t=2")});
  EXPECT_EQ(changed, frame(side + QStringList{QStringLiteral("mood=sleepy"), QStringLiteral("t=2")}));
  // The frame at 2 s falls 0.1 s after this change, too soon to look settled. It shows that the
  // time after the @ counts, which the equality above could not.
  EXPECT_NE(frame(side + QStringList{QStringLiteral("at=sleepy@1.9"), QStringLiteral("t=2")}), changed)
      << "a change 0.1 s earlier is still mixing";

  // The tap's heart rises beside the head for 0.9 s.
  const auto heartPixels = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 96; x < 130; ++x) {
        const QRgb p = image.pixel(x, y);
        // Adds one for a pinkish pixel that is clearly visible: red over blue over green, alpha
        // above 64. For example (240, 90, 130) counts, while a grey or a blue does not.
        count += qAlpha(p) > 64 && qRed(p) > qBlue(p) && qBlue(p) > qGreen(p);
      }
    }
    return count;
  };
  // At 0.5 s the tap is 0.3 s old, within its 0.9 s. The change to happy at 5 s lies beyond the
  // frame and must not disturb it.
  EXPECT_GT(
      heartPixels(frame(side + QStringList{QStringLiteral("at=tap@0.2,happy@5"), QStringLiteral("t=0.5")})),
      10);
  // Here the tap is 1.0 s old, so the heart is gone.
  EXPECT_EQ(heartPixels(frame(side + QStringList{QStringLiteral("at=tap@0.2"), QStringLiteral("t=1.2")})), 0);
  // Without a tap the region holds no such pixels, so those counted above come from the heart.
  EXPECT_EQ(heartPixels(frame(side + QStringList{QStringLiteral("t=0.5")})), 0);
}

TEST_F(ZelmorGalleryMascot, StillFramesDoNotMove) {
  const QImage early =
      frame({QStringLiteral("mood=celebrate"), QStringLiteral("still=1"), QStringLiteral("t=0.4")});
  EXPECT_EQ(frame({QStringLiteral("mood=celebrate"), QStringLiteral("still=1"), QStringLiteral("t=3.3")}),
            early);
  // The same moment without still=1 must differ, or the equality above would also hold for a mood
  // that never moves.
  EXPECT_NE(frame({QStringLiteral("mood=celebrate"), QStringLiteral("t=0.4")}), early);
}

TEST_F(ZelmorGalleryMascot, RefusesUnknownMoodsAndChanges) {
  const QString file = path(QStringLiteral("x.png"));
  struct Refusal {
    const char* key;
    const char* says;
  };
  // The last two values parse as numbers but are out of range: a negative time and a side of zero.
  for (const Refusal& r :
       {Refusal{"mood=grumpy", "mood is one of the seven moods"},
        Refusal{"at=dance@1", "at is <mood or tap>@<seconds>"},
        Refusal{"at=tap", "at is <mood or tap>@<seconds>"},
        Refusal{"at=tap@-1", "at is <mood or tap>@<seconds>"}, Refusal{"side=0", "side is a number"}}) {
    EXPECT_TRUE(
        refuses({QStringLiteral("frame"), QStringLiteral("mascot"), file, QLatin1String(r.key)}, r.says));
  }
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
