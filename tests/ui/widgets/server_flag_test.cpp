// Server flags as the lists draw them, over the real flag store and the demo world's flag images.
#include "ui/widgets/server_flag.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/platform/preferences.h"
#include "core/servers/server_flags.h"
#include "tests/support/app_stores.h"
#include "tests/support/dev_world_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/run_until.h"
#include "tests/ui/theme_guard.h"
#include "tests/ui/widget_image.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace {

using zelmor::AppTheme;
using zelmor::Palette;
using zelmor::Server;
using zelmor::ServerFlag;
using zelmor::ServerFlags;
using zelmor::ServerPtr;
using zelmor::testing::ManualClock;
using zelmor::testing::runUntil;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ThemeGuard;
using zelmor::testing::widgetImage;

// Without a flag path the server has only its country to go by; the host and city are fillers that
// these tests do not look at.
ServerPtr serverOf(const QString& country, std::optional<QString> flag = std::nullopt) {
  auto server = std::make_shared<Server>();
  server->hostname = QStringLiteral("host.example");
  server->location = QStringLiteral("City");
  server->country = country;
  server->flag = std::move(flag);
  return server;
}

quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // Each round shifts out one bit. The subtraction turns a low bit of 1 into a mask of all ones
    // and a 0 into zero, so the polynomial is mixed in only when the bit was set. For the text
    // 123456789 the function returns CBF43926.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first, whatever the machine's own order: 30000 is
// 0x7530 and becomes 00 00 75 30.
QByteArray bigEndian(quint32 value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return bytes;
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND therefore has length 0 but still a checksum over its four letters.
QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type) + data;
  return bigEndian(static_cast<quint32>(data.size())) + typed + bigEndian(crc32(typed));
}

// The eight bytes that open every PNG file.
const QByteArray pngSignature = QByteArray::fromHex("89504E470D0A1A0A");

// A well-formed PNG header that claims a picture of 30000 × 30000, over a few bytes of data.
QByteArray hugeHeader() {
  // The sizes and checksums are right, so only the claim itself is outrageous: at four bytes a
  // pixel the picture would need 3.6 GB. The 64 letters that follow are no valid compressed
  // picture data either.
  const QByteArray header = bigEndian(30000) + bigEndian(30000) + QByteArray::fromHex("0806000000");
  return pngSignature + chunk("IHDR", header) + chunk("IDAT", QByteArray(64, 'x')) + chunk("IEND", {});
}

// Half blue, half yellow, as WEBP.
QByteArray webpFlag() {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(QColor(0x00, 0x55, 0xCC));
  for (int y = 0; y < 40; ++y)
    for (int x = 30; x < 60; ++x)
      image.setPixelColor(x, y, QColor(0xFF, 0xDD, 0x00));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Without a WEBP writer nothing is written and the bytes stay empty, which the fixture's image
  // check then reports.
  image.save(&buffer, "WEBP", 100);
  return bytes;
}

// The tolerance applies to each channel by itself, and alpha is ignored: with 12, reds of 250 and
// 240 match, 250 and 230 do not.
bool close(const QColor& a, const QColor& b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Half-clear edge pixels are left out, since their colour says little. The loops include the last
// row and column because QRect's bottom and right lie inside the rectangle: one at 8 with size 24
// ends at 31.
int pixelsLike(const QImage& image, const QColor& colour, const QRect& area, int tolerance = 12) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += qAlpha(image.pixel(x, y)) == 255 && close(image.pixelColor(x, y), colour, tolerance);
  return count;
}

// Runs each test against a real world process that serves flag files from a temporary directory,
// with fresh stores and the light theme. The order in the setup counts: the files are written
// before the world starts, and the app's configuration is loaded only after the running world has
// written it.
class ServerFlagTest : public ::testing::Test {
protected:
  void SetUp() override {
    zelmor::Fonts::install();
    ASSERT_TRUE(_dir.isValid());
    zelmor::testing::resetAppStores();
    zelmor::Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    zelmor::AppInfo::load(QStringLiteral("2.5.0"), 250);
    ThemeGuard::use(AppTheme::Choice::light);

    // The world serves the flags its build rendered, and a few that no good server would send.
    const QString flags = _dir.filePath(QStringLiteral("data/flags"));
    ASSERT_TRUE(QDir().mkpath(flags));
    for (const char* name : {"se.png", "fr.png"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(ZELMOR_DEVWORLD_FLAGS "/") + QLatin1String(name),
                              flags + QLatin1Char('/') + QLatin1String(name)));
    // The right signature followed by filler: enough to be taken for an image by its first bytes,
    // but impossible to decode.
    write(flags + QStringLiteral("/junk.png"), pngSignature + QByteArray(300, 'j'));
    write(flags + QStringLiteral("/huge.png"), hugeHeader());
    // Kept so that a test can compare what arrives with what was served.
    _webp = webpFlag();
    ASSERT_TRUE(ServerFlags::isImage(_webp)) << "the WEBP plugin (qt6-image-formats-plugins) is missing";
    write(flags + QStringLiteral("/fi.webp"), _webp);
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world")),
                             {QStringLiteral("--data"), _dir.filePath(QStringLiteral("data"))}));
    const QString config = _dir.filePath(QStringLiteral("zelmor.conf"));
    ASSERT_TRUE(_world.writeAppConfig(config));
    zelmor::AppConfig::resetForTesting();
    zelmor::AppConfig::load(config);
    zelmor::ConfigApi::resetForTesting();
  }

  void TearDown() override {
    // Runs whatever still waits on the clock until nothing is left, so that no late call touches
    // the stores after their reset. The world is stopped last.
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
    EXPECT_TRUE(_world.stop());
  }

  // Returns nothing because the ASSERT macros can only be used in void functions. The file is
  // closed, and its content flushed, when it goes out of scope.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Until the flag's loading has ended: stored, or read from disk and downloaded without an image.
  static bool settled(const QString& path, qint64 loadedBefore) {
    return runUntil([&] {
      // Either the counter of stored flags has moved on, or the disk has been read and no download
      // is running. The second case ends the wait for a flag that brought no image.
      return ServerFlags::loaded().value() > loadedBefore ||
             (ServerFlags::_diskDone().contains(path) && !ServerFlags::_inFlight().contains(path));
    });
  }

  QTemporaryDir _dir;
  // Declared after the directory because its value is built from it: members are set up in this
  // order and torn down in reverse.
  ScopedEnv _temp{"TEMP", _dir.filePath(QStringLiteral("temp")).toUtf8()};
  ManualClock _clock;
  ThemeGuard _guard;
  zelmor::testing::DevWorldProcess _world;
  QByteArray _webp;
};

TEST_F(ServerFlagTest, ACarriedFlagComesFromTheAssetsWithoutAnyLoading) {
  // This path is not among the files the world serves, so the picture can only come from the app's
  // own assets.
  ServerFlag flag(serverOf(QStringLiteral("Germany"), QStringLiteral("/flags/de.png")), 44, false);
  EXPECT_EQ(flag.size(), QSize(44, 44));
  EXPECT_EQ(flag.content(), ServerFlag::Content::asset);
  const QImage image = widgetImage(flag);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "round";
  // Three equal bands over 44 pixels are each about 15 high, so rows 6, 22 and 38 fall well inside
  // the black, red and gold ones.
  EXPECT_TRUE(close(image.pixelColor(22, 6), QColor(0, 0, 0))) << "black";
  EXPECT_TRUE(close(image.pixelColor(22, 22), QColor(0xFF, 0, 0))) << "red";
  EXPECT_TRUE(close(image.pixelColor(22, 38), QColor(0xFF, 0xCC, 0))) << "gold";
  EXPECT_TRUE(ServerFlags::_triedDisk().isEmpty());
}

TEST_F(ServerFlagTest, WithoutAFlagImageACountryShowsItsCodeOrTheGlobe) {
  // The rows are a country given as its code, one given by name that has a code, and an unknown
  // one without any code, which gets the globe.
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("FR"), QStringLiteral("FR")},
      {QStringLiteral("Sweden"), QStringLiteral("SE")},
      {QStringLiteral("Atlantis"), QString()},
  };
  for (const auto& [country, code] : rows) {
    ServerFlag flag(serverOf(country), 40, false);
    EXPECT_EQ(flag.content(), ServerFlag::Content::placeholder) << country.toStdString();
    EXPECT_EQ(flag.placeholderCode(), code) << country.toStdString();
    const QImage image = widgetImage(flag);
    // A point near the top, above the code or globe, shows the plain background of the circle.
    EXPECT_TRUE(close(image.pixelColor(20, 3), Palette::group(), 16)) << country.toStdString();
    const QRect middle(8, 8, 24, 24);
    // The bound of -1 always holds, so this line checks the ink of the letters only for countries
    // that have a code.
    EXPECT_GT(pixelsLike(image, Palette::graphite(), middle, 40), code.isEmpty() ? -1 : 8)
        << country.toStdString();
    // The accent colour must be there exactly when the code is empty, so a globe drawn along with
    // a code fails too.
    EXPECT_EQ(pixelsLike(image, Palette::accent(), middle, 30) > 20, code.isEmpty()) << country.toStdString();
  }
  EXPECT_TRUE(ServerFlags::_triedDisk().isEmpty()) << "nothing to load";
}

TEST_F(ServerFlagTest, ShowsThePlaceholderUntilTheBytesArriveThenTheImageDecodedOnce) {
  const QString path = QStringLiteral("/flags/se.png");
  ServerFlag flag(serverOf(QStringLiteral("Sweden"), path), 44, true);
  EXPECT_EQ(flag.content(), ServerFlag::Content::placeholder);
  EXPECT_EQ(flag.placeholderCode(), QStringLiteral("SE"));
  EXPECT_TRUE(ServerFlags::_triedDisk().contains(path)) << "asking for the bytes starts their loading";
  // Painting now, with the bytes still on their way, must already show the letters.
  EXPECT_GT(pixelsLike(widgetImage(flag), Palette::graphite(), QRect(8, 8, 28, 28), 40), 8);

  ASSERT_TRUE(runUntil([] { return ServerFlags::loaded().value() > 0; }));
  EXPECT_EQ(flag.content(), ServerFlag::Content::image);
  const QImage image = widgetImage(flag);
  // The area has 1296 pixels; the floors of 300 and 100 ask for clear amounts of both colours
  // without fixing the exact shape of the cross.
  EXPECT_GT(pixelsLike(image, QColor(0x00, 0x6A, 0xA7), QRect(4, 4, 36, 36), 24), 300) << "blue";
  EXPECT_GT(pixelsLike(image, QColor(0xFE, 0xCC, 0x02), QRect(4, 4, 36, 36), 24), 100) << "yellow";
  // The faint ring lies over the image: the top edge differs from the same flag without one.
  ServerFlag bare(serverOf(QStringLiteral("Sweden"), path), 44, false);
  EXPECT_EQ(bare.content(), ServerFlag::Content::image) << "the bytes are in memory already";
  EXPECT_FALSE(close(image.pixelColor(22, 0), widgetImage(bare).pixelColor(22, 0), 3));
  // No tolerance here: away from the edge the ring must leave the image untouched.
  EXPECT_TRUE(close(image.pixelColor(22, 22), widgetImage(bare).pixelColor(22, 22), 0));
  widgetImage(flag);
  widgetImage(flag);
  EXPECT_EQ(flag.decodeCount(), 1) << "decoded once, not at every paint";
  // Another flag arriving moves `loaded`; this one's bytes are the same and stay decoded.
  ServerFlags::storeForTesting(QStringLiteral("/flags/other.png"), QByteArray("x"));
  widgetImage(flag);
  // The decoded picture is tied to this flag's own bytes, not to the shared counter that has just
  // moved.
  EXPECT_EQ(flag.decodeCount(), 1);
}

TEST_F(ServerFlagTest, BytesThatLookLikeAnImageButDoNotDecodeShowThePlaceholder) {
  for (const char* name : {"/flags/junk.png", "/flags/huge.png"}) {
    const QString path = QLatin1String(name);
    // Read before the flag exists, because in the second round the counter may already be above
    // zero from the first.
    const qint64 before = ServerFlags::loaded().value();
    ServerFlag flag(serverOf(QStringLiteral("FI"), path), 44, false);
    ASSERT_TRUE(settled(path, before)) << name;
    // The bytes did arrive, so the placeholder below comes from the failed decoding and not from a
    // missing download.
    ASSERT_TRUE(ServerFlags::image(path).has_value()) << name << ": the store holds them as an image";
    EXPECT_EQ(flag.content(), ServerFlag::Content::placeholder) << name;
    const QImage image = widgetImage(flag);
    EXPECT_TRUE(close(image.pixelColor(22, 3), Palette::group(), 16)) << name << ": never an empty circle";
    EXPECT_GT(pixelsLike(image, Palette::graphite(), QRect(8, 8, 28, 28), 40), 8) << name << ": the code";
  }
}

TEST_F(ServerFlagTest, AWebpFlagIsDrawn) {
  const QString path = QStringLiteral("/flags/fi.webp");
  ServerFlag flag(serverOf(QStringLiteral("Finland"), path), 40, false);
  ASSERT_TRUE(runUntil([] { return ServerFlags::loaded().value() > 0; }));
  // The served bytes arrive unchanged.
  EXPECT_EQ(ServerFlags::image(path), _webp);
  EXPECT_EQ(flag.content(), ServerFlag::Content::image);
  // To cover a square of 40, the 60 × 40 picture keeps its size and loses 10 pixels on either
  // side. The colours then meet at x = 20, and x = 10 and x = 30 lie well within the two halves.
  const QImage image = widgetImage(flag);
  // Scaled to cover the circle: the middle of each half keeps its colour.
  EXPECT_TRUE(close(image.pixelColor(10, 20), QColor(0x00, 0x55, 0xCC), 24));
  EXPECT_TRUE(close(image.pixelColor(30, 20), QColor(0xFF, 0xDD, 0x00), 24));
}

TEST_F(ServerFlagTest, TheUsFlagHasItsStars) {
  // No flag path is given: the country's name alone is enough to find the carried picture.
  ServerFlag flag(serverOf(QStringLiteral("USA")), 44, false);
  ASSERT_EQ(flag.content(), ServerFlag::Content::asset);
  // Drawn at three times the size, 44 × 3 = 132, so that the small stars have enough solid pixels
  // to count.
  const QImage image = widgetImage(flag, 3);
  ASSERT_EQ(image.size(), QSize(132, 132));
  // The canton (blue, top left) holds fifty white stars; without them it would be all blue.
  const QRect canton(20, 20, 70, 60);
  // The rectangle holds 4200 pixels. Both floors are needed: plain blue would pass the first and
  // fail the second.
  EXPECT_GT(pixelsLike(image, QColor(0x19, 0x2F, 0x5D), canton, 20), 1000) << "blue";
  EXPECT_GT(pixelsLike(image, QColor(0xFF, 0xFF, 0xFF), canton, 40), 150) << "stars";
}

}  // namespace
