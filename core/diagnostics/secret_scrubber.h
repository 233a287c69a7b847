#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelmor {

// Replaces every secret the app holds by "(masked)" in a text, wherever it stands: a log line, a
// command's output or a stored setting can carry one under any name. Secrets shorter than
// `shortest` are not taken, so that common words stay readable.
class SecretScrubber {
public:
  static constexpr qsizetype shortest = 6;
  static inline const QString mask = QStringLiteral("(masked)");

  void add(const QString& secret);
  // A binary key: its standard Base64 and its hexadecimal form (in either case).
  void addKey(const QByteArray& key);
  QString scrub(QString text) const;
  QByteArray scrub(const QByteArray& utf8) const;
  qsizetype size() const { return _secrets.size() + _hex.size(); }

private:
  QStringList _secrets;  // matched exactly
  QStringList _hex;      // matched in either case
};

}  // namespace zelmor
