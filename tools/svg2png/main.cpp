// svg2png: renders an SVG file to a PNG file, for images the build makes from SVG-only packages.
//
//   svg2png [--width N] [--height N] INPUT.svg OUTPUT.png
//
// Without a size the SVG's own size is used; with one side given the other follows the SVG's
// aspect ratio. The PNG is written through a temporary file and a rename, so a build cut short
// never leaves half an image. Exit codes: 0 written, 1 the SVG or the PNG failed, 2 usage.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

int usage(const char* problem) {
  std::fprintf(stderr, "svg2png: %s\nusage: svg2png [--width N] [--height N] INPUT.svg OUTPUT.png\n",
               problem);
  return 2;
}

std::optional<int> side(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < 1 || value > 8192) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  // A build step has no display: render offscreen unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);

  std::optional<int> width;
  std::optional<int> height;
  QStringList files;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--width") || argument == QStringLiteral("--height")) {
      if (i + 1 >= arguments.size()) return usage("missing value of a size option");
      const std::optional<int> value = side(arguments[++i]);
      if (!value) return usage("a size is a whole number from 1 to 8192");
      (argument == QStringLiteral("--width") ? width : height) = value;
    } else {
      files << argument;
    }
  }
  if (files.size() != 2) return usage("give one input and one output file");

  QSvgRenderer renderer(files[0]);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "svg2png: cannot read %s as SVG\n", qPrintable(files[0]));
    return 1;
  }
  const QSizeF natural =
      renderer.viewBoxF().isEmpty() ? QSizeF(renderer.defaultSize()) : renderer.viewBoxF().size();
  if (natural.isEmpty()) {
    std::fprintf(stderr, "svg2png: %s has no size\n", qPrintable(files[0]));
    return 1;
  }
  if (!width && !height) {
    width = static_cast<int>(std::lround(natural.width()));
    height = static_cast<int>(std::lround(natural.height()));
  } else if (!height) {
    height = std::max(1, static_cast<int>(std::lround(*width * natural.height() / natural.width())));
  } else if (!width) {
    width = std::max(1, static_cast<int>(std::lround(*height * natural.width() / natural.height())));
  }

  QImage image(*width, *height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, *width, *height));
  }

  QSaveFile output(files[1]);
  if (!output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG") || !output.commit()) {
    std::fprintf(stderr, "svg2png: cannot write %s: %s\n", qPrintable(files[1]),
                 qPrintable(output.errorString()));
    return 1;
  }
  return 0;
}
