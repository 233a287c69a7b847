#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelmor {

// Standard Base64 (RFC 4648 alphabet, padded to a multiple of four) decoded strictly: any other
// character, a missing or misplaced "=", or stray bits in the last group give none rather than a
// partial decode, so a damaged key is never taken for a shorter one.
std::optional<QByteArray> strictBase64(const QString& text);

}  // namespace zelmor
