/*
 * Loads one language table and prints one formatted text as UTF-8, waiting in place for the load
 * because this command is not a coroutine.
 */
#include "tools/zelmor-core/strings_command.h"

#include <qcoro/qcorotask.h>
#include <QVariantList>
#include <cstdio>

#include "l10n/strings.h"

namespace zelmor::cli {

int stringsCommand(const QStringList& arguments) {
  if (arguments.size() < 2) {
    std::fputs("usage: zelmor-core strings <code> <key> [args...]\n", stderr);
    return 2;
  }
  QCoro::waitFor(Strings::load(arguments.at(0)));
  QVariantList values;
  for (const QString& argument : arguments.mid(2)) {
    // "12" is passed as a number, while "1.5" or a value beyond 64 bits fails the conversion and
    // stays text.
    bool whole = false;
    const qint64 number = argument.toLongLong(&whole);
    values.append(whole ? QVariant(number) : QVariant(argument));
  }
  std::printf("%s\n", Strings::format(arguments.at(1), values).toUtf8().constData());
  return 0;
}

}  // namespace zelmor::cli
