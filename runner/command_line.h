#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zelmor {

// The program's own arguments, read from the raw `argv` bytes before Qt sees (and strips) them.
class CommandLine {
public:
  // One argument as strict UTF-8: an invalid, truncated, overlong or surrogate sequence makes the
  // whole argument the empty text, never a text with replacement characters.
  static QString decode(QByteArrayView bytes);
  // Every argument after the program's name, each decoded on its own.
  static QStringList arguments(int argc, const char* const* argv);
};

}  // namespace zelmor
