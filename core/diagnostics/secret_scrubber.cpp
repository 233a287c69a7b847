/*
 * Masks held secrets by plain substring replacement: a text first passes the exact list, then the
 * either-case list, and the byte form goes through the same path by way of UTF-16.
 */
#include "core/diagnostics/secret_scrubber.h"

#include <algorithm>

namespace zelmor {

void SecretScrubber::add(const QString& secret) {
  if (secret.size() < shortest || _secrets.contains(secret)) return;
  _secrets << secret;
  // The longest first, so a secret that holds another is masked whole.
  std::sort(_secrets.begin(), _secrets.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void SecretScrubber::addKey(const QByteArray& key) {
  // The hexadecimal list has no length floor, so an empty key must stop here. A 3-byte key gives 4
  // Base64 characters, which `add` drops, but its 6 hex digits are kept.
  if (key.isEmpty()) return;
  add(QString::fromLatin1(key.toBase64()));
  const QString hex = QString::fromLatin1(key.toHex());
  if (!_hex.contains(hex)) _hex << hex;
}

QString SecretScrubber::scrub(QString text) const {
  for (const QString& secret : _secrets)
    text.replace(secret, mask, Qt::CaseSensitive);
  for (const QString& hex : _hex)
    text.replace(hex, mask, Qt::CaseInsensitive);
  return text;
}

QByteArray SecretScrubber::scrub(const QByteArray& utf8) const {
  return scrub(QString::fromUtf8(utf8)).toUtf8();
}

}  // namespace zelmor
