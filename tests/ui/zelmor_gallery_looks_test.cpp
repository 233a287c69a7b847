// The gallery's "looks" group with its frames of a server flag and a latency badge, and its "update"
// group: a real process writing real PNG files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "tests/support/scoped_env.h"
#include "tests/ui/zelmor_gallery_fixture.h"

namespace {

using zelmor::testing::ChildResult;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ZelmorGalleryFixture;

// Adds a TEMP path below the output folder to the environment of the shared fixture. `output`
// belongs to the base class and is built before this member, so its path can be read here.
class ZelmorGalleryLooks : public ZelmorGalleryFixture {
protected:
  ScopedEnv temp{"TEMP", output.filePath(QStringLiteral("temp")).toUtf8()};
};

TEST_F(ZelmorGalleryLooks, WritesEverySheetOfTheGroupInBothThemes) {
  const ChildResult run = gallery({output.path(), QStringLiteral("looks")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  QStringList expected;
  // Sheets and themes are written in alphabetical order, dark before light, because entryList
  // sorts by name and the list is compared without sorting. A new sheet has to go in at its sorted
  // place.
  for (const char* sheet : {"flagcircle", "latencybadge", "loadline", "loadpill", "pingtext", "serverflag"})
    for (const char* theme : {"dark", "light"})
      expected.append(QStringLiteral("%1-%2.png").arg(QLatin1String(sheet), QLatin1String(theme)));
  EXPECT_EQ(QDir(path(QStringLiteral("looks"))).entryList(QDir::Files), expected);
  for (const QString& file : expected)
    EXPECT_FALSE(png(QStringLiteral("looks/") + file).isNull()) << file.toStdString();
}

TEST_F(ZelmorGalleryLooks, AServerFlagFrameIsTheDiameterSquaredAtTheScale) {
  const QString carried = path(QStringLiteral("de.png"));
  ChildResult run = gallery({QStringLiteral("frame"), QStringLiteral("serverflag"), carried,
                             QStringLiteral("country=Germany"), QStringLiteral("diameter=40"),
                             QStringLiteral("scale=2"), QStringLiteral("ring=1")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QImage german(carried);
  // A diameter of 40 at scale 2 gives 80 pixels each way.
  ASSERT_EQ(german.size(), QSize(80, 80));
  // The corner lies outside the circle and stays clear.
  EXPECT_EQ(qAlpha(german.pixel(0, 0)), 0);
  // Row 12 of 80 is in the top third, which ends near row 27, and in the middle column it is well
  // inside the circle. The red and gold bands would both show a high red value here.
  EXPECT_EQ(german.pixelColor(40, 12).red(), 0) << "black band";

  // flag= hands the server's downloaded flag in: its bytes, drawn instead of the placeholder.
  QImage green(30, 30, QImage::Format_RGB32);
  // One flat colour lets the middle pixel be compared exactly, with no edge or blend near it.
  green.fill(QColor(0x10, 0xA0, 0x30));
  const QString source = path(QStringLiteral("green.png"));
  ASSERT_TRUE(green.save(source));
  const QString handed = path(QStringLiteral("handed.png"));
  run = gallery({QStringLiteral("frame"), QStringLiteral("serverflag"), handed, QStringLiteral("country=BR"),
                 QStringLiteral("diameter=30"), QStringLiteral("flag=") + source});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QImage drawn(handed);
  ASSERT_EQ(drawn.size(), QSize(30, 30));
  EXPECT_EQ(drawn.pixelColor(15, 15), QColor(0x10, 0xA0, 0x30));

  // Bytes that do not decode leave the placeholder with the code.
  const QString junk = path(QStringLiteral("junk.png"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file exists and holds 108 bytes, so it can be opened and read, and the fallback has to
  // come from the failed decoding.
  file.write(QByteArray::fromHex("89504E470D0A1A0A") + QByteArray(100, 'j'));
  file.close();
  const QString placeholder = path(QStringLiteral("placeholder.png"));
  run =
      gallery({QStringLiteral("frame"), QStringLiteral("serverflag"), placeholder,
               QStringLiteral("country=BR"), QStringLiteral("diameter=30"), QStringLiteral("flag=") + junk});
  // A flag that cannot be decoded is no error for the tool, which still writes a frame.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(QImage(placeholder).pixelColor(15, 15), QColor(0x10, 0xA0, 0x30));
  // Near the top edge of the circle the placeholder must be fully opaque, so its disc is filled
  // and not just its middle.
  EXPECT_EQ(qAlpha(QImage(placeholder).pixel(15, 2)), 255) << "never an empty circle";

  run = gallery({QStringLiteral("frame"), QStringLiteral("serverflag"), placeholder,
                 QStringLiteral("flag=") + path(QStringLiteral("missing.png"))});
  // A flag path with no file behind it is a usage error, unlike a file with bad content.
  EXPECT_EQ(run.exitCode, 2);
}

TEST_F(ZelmorGalleryLooks, ALatencyBadgeFrameIsTheBadgesOwnRectangle) {
  const QString measured = path(QStringLiteral("badge.png"));
  ChildResult run = gallery({QStringLiteral("frame"), QStringLiteral("latencybadge"), measured,
                             QStringLiteral("ms=120"), QStringLiteral("scale=2")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QImage badge(measured);
  // The badge is 28 high, doubled by the scale. The run below passes no scale and gets 28, so the
  // scale defaults to 1.
  EXPECT_EQ(badge.height(), 56);
  // The parts add up to 38, or 76 at scale 2. The full width is not fixed here, only that it goes
  // beyond this sum.
  EXPECT_GT(badge.width(), 2 * (9 + 14 + 6 + 9));

  const QString none = path(QStringLiteral("none.png"));
  run = gallery({QStringLiteral("frame"), QStringLiteral("latencybadge"), none, QStringLiteral("ms=none"),
                 QStringLiteral("measuring=1")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A badge without a measured value keeps the same height while it is measuring.
  EXPECT_EQ(QImage(none).height(), 28);

  // The word none is the one text accepted in place of a number, so another word must be refused
  // with a message that names both choices.
  EXPECT_TRUE(
      refuses({QStringLiteral("frame"), QStringLiteral("latencybadge"), none, QStringLiteral("ms=fast")},
              "ms is a whole number or none"));
}

TEST_F(ZelmorGalleryLooks, WritesTheUpdateScreenInEveryStateAndBothThemes) {
  const ChildResult run = gallery({output.path(), QStringLiteral("update")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning of any kind";
  for (const char* theme : {"light", "dark"}) {
    const QImage sheet = png(QStringLiteral("update/update-required-%1.png").arg(QLatin1String(theme)));
    // Stops before the width is read, since a null image has width 0 and would hide the real
    // cause.
    ASSERT_FALSE(sheet.isNull()) << theme;
    // Seven screens of 480 side by side: the six states and one without an offer.
    EXPECT_GT(sheet.width(), 7 * 480) << theme;
  }
}

}  // namespace
