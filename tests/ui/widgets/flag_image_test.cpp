/*
 * Feeds the flag decoder pictures encoded on the spot as well as broken bytes, and checks the
 * resulting size or a null image. The carried flags are then checked for being kept per code and
 * size. Decoder warnings are let through by a scoped message handler, so that broken input can be
 * tested.
 */
#include "ui/widgets/flag_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

namespace {

using zelmor::FlagImage;

QByteArray encoded(const QSize& size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x20, 0x60, 0xC0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A format that this Qt build cannot write is reported here by name, apart from any failure to
  // decode it.
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// While it lives, warnings of the image decoders pass without failing the test.
class ImageWarningsAllowed {
public:
  ImageWarningsAllowed() { _previous = qInstallMessageHandler(&ImageWarningsAllowed::handle); }
  ~ImageWarningsAllowed() { qInstallMessageHandler(_previous); }
  ImageWarningsAllowed(const ImageWarningsAllowed&) = delete;
  ImageWarningsAllowed& operator=(const ImageWarningsAllowed&) = delete;

private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Messages of the image decoders are dropped whatever their severity, and the rest go on to
    // the handler that was installed before.
    if (context.category && QByteArray(context.category).startsWith("qt.gui.imageio")) return;
    if (_previous) _previous(type, context, message);
  }
  // Static because Qt takes a plain function pointer, which carries no object. One instance may
  // live at a time: a nested one would store handle itself as the previous handler, and forwarding
  // would then never end.
  static inline QtMessageHandler _previous = nullptr;
};

struct DecodeRow {
  const char* name;
  QByteArray bytes;
  int side;
  QSize size;  // empty: does not decode
};

TEST(FlagImage, DecodesPngJpegAndWebpStraightToTheSizeThatCoversTheCircle) {
  // The shorter side becomes the circle's side and the other keeps the ratio: 120 x 90 at 44 gives
  // 120 x 44 / 90 = 58.7, rounded to 59. The 1200 x 1200 picture needs 1200 x 1200 x 4 = 5.76
  // million bytes.
  const DecodeRow rows[] = {
      {"png 4:3", encoded(QSize(120, 90), "PNG"), 44, QSize(59, 44)},
      {"png square, scaled up", encoded(QSize(20, 20), "PNG"), 132, QSize(132, 132)},
      {"jpeg 3:4", encoded(QSize(90, 120), "JPEG"), 30, QSize(30, 40)},
      {"webp", encoded(QSize(64, 48), "WEBP"), 48, QSize(64, 48)},
      // Larger than the limit allows (4 MB of pixels), though the file is small.
      {"png 1200 x 1200", encoded(QSize(1200, 1200), "PNG"), 44, QSize()},
      {"png signature over junk", QByteArray::fromHex("89504E470D0A1A0A") + QByteArray(200, '\x7f'), 44,
       QSize()},
      {"jpeg start over junk", QByteArray::fromHex("FFD8FFE0") + QByteArray(200, '\x01'), 44, QSize()},
      {"nothing", QByteArray(), 44, QSize()},
      {"no size", encoded(QSize(8, 8), "PNG"), 0, QSize()},
  };
  // The decoders report what they make of hostile bytes; that is no fault of the test.
  const ImageWarningsAllowed allowed;
  // Qt keeps this limit for the whole process, so a decoder that changed it would affect unrelated
  // image loading.
  const int processLimit = QImageReader::allocationLimit();
  for (const DecodeRow& row : rows) {
    const QImage image = FlagImage::decode(row.bytes, row.side);
    EXPECT_EQ(image.isNull(), row.size.isEmpty()) << row.name;
    if (!row.size.isEmpty()) {
      EXPECT_EQ(image.size(), row.size) << row.name;
    }
  }
  EXPECT_EQ(QImageReader::allocationLimit(), processLimit) << "the process's own limit stays as it was";
}

TEST(FlagImage, CarriedFlagsAreReadOncePerSize) {
  const QImage first = FlagImage::asset(QStringLiteral("de"), 44);
  EXPECT_EQ(first.size(), QSize(44, 44));
  // Equal cache keys mean that both images share the same pixels, so the second call did not
  // decode again.
  EXPECT_EQ(FlagImage::asset(QStringLiteral("de"), 44).cacheKey(), first.cacheKey());
  EXPECT_EQ(FlagImage::asset(QStringLiteral("de"), 132).size(), QSize(132, 132));
  EXPECT_TRUE(FlagImage::asset(QStringLiteral("fr"), 44).isNull());
}

}  // namespace
