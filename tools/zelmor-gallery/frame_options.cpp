/*
 * Parses key=value arguments and hands them out as checked text, flags and numbers. Each getter
 * goes through text(), which records the key as read, so unread() can later name the keys nobody
 * asked for. Bad values are collected as errors and replaced by the fallback, so one run reports
 * them all.
 */
#include "tools/zelmor-gallery/frame_options.h"

namespace zelmor::gallery {

bool FrameOptions::parse(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Rejects both a missing "=" (-1) and an empty key (0). Only the first "=" splits, so "a=b=c"
    // gives a the value "b=c"; "point=" is a valid empty value, and a repeated key keeps its last
    // value.
    if (equals <= 0) {
      _errors.append(QStringLiteral("not key=value: ") + argument);
      continue;
    }
    _keys.insert(argument.left(equals), argument.mid(equals + 1));
  }
  const QString themeName = text(QStringLiteral("theme"), QStringLiteral("light"));
  if (themeName == QStringLiteral("light")) {
    theme = AppTheme::Choice::light;
  } else if (themeName == QStringLiteral("dark")) {
    theme = AppTheme::Choice::dark;
  } else {
    _errors.append(QStringLiteral("theme is light or dark, not ") + themeName);
  }
  still = flag(QStringLiteral("still"), false);
  scale = number(QStringLiteral("scale"), 1, 0.25, 8);
  // Read only when given, so that t stays empty otherwise and the renderer lets the drawing
  // settle.
  if (_keys.contains(QStringLiteral("t"))) t = number(QStringLiteral("t"), 0, 0, 600);
  return _errors.isEmpty();
}

// The fallback stands in only for an absent key; a key given as empty returns the empty text.
QString FrameOptions::text(const QString& key, const QString& fallback) {
  _read.append(key);
  return _keys.value(key, fallback);
}

bool FrameOptions::flag(const QString& key, bool fallback) {
  const QString value = text(key, fallback ? QStringLiteral("1") : QStringLiteral("0"));
  if (value == QStringLiteral("1")) return true;
  if (value == QStringLiteral("0")) return false;
  _errors.append(QStringLiteral("%1 is 0 or 1, not %2").arg(key, value));
  return fallback;
}

// The fallback takes the same path as a given value: it is written with six significant digits,
// parsed back and checked against the range, so it must lie within it.
double FrameOptions::number(const QString& key, double fallback, double min, double max) {
  const QString value = text(key, QString::number(fallback));
  bool ok = false;
  const double parsed = value.toDouble(&ok);
  // Written as a negated "in range" so that NaN, which fails every comparison, is refused too.
  if (!ok || !(parsed >= min && parsed <= max)) {
    _errors.append(
        QStringLiteral("%1 is a number from %2 to %3, not %4").arg(key).arg(min).arg(max).arg(value));
    return fallback;
  }
  return parsed;
}

QStringList FrameOptions::unread() const {
  QStringList keys;
  for (auto it = _keys.cbegin(); it != _keys.cend(); ++it) {
    if (!_read.contains(it.key())) keys.append(it.key());
  }
  return keys;
}

}  // namespace zelmor::gallery
