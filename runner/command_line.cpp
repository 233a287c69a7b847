#include "runner/command_line.h"

#include <QStringDecoder>

namespace zelmor {

QString CommandLine::decode(QByteArrayView bytes) {
  // Stateless: a sequence cut off at the end is an error, not input kept for a later call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return {};
  return text;
}

QStringList CommandLine::arguments(int argc, const char* const* argv) {
  QStringList decoded;
  for (int i = 1; i < argc; ++i)
    decoded << decode(QByteArrayView(argv[i]));
  return decoded;
}

}  // namespace zelmor
