/*
 * Reads a server's AmneziaWG JSON into an endpoint value and, at connect time, writes that value
 * out as the engine's "key=value" lines. `fromJson` admits only listed extras and refuses any text
 * with a line break, because `uapiText` later copies extras and keep-alive unescaped into a format
 * where a new line is a new setting. The Base64 of the public key is not tested until `uapiText`,
 * so a parsed endpoint can still yield no configuration.
 */
#include "core/servers/awg_endpoint.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "core/servers/json_fields.h"
#include "core/servers/strict_base64.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

// A real as the shortest decimal that reads back as the same real.
QString shortestReal(double value) {
  // `to_chars` without a format writes the shortest text that round-trips, so 0.1 gives "0.1". A
  // double needs far fewer than 64 characters, so the buffer cannot run out.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The value of one extra as text, or none for a value the engine cannot take.
std::optional<QString> valueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  // The unsigned test comes first because `is_number_integer` is also true for unsigned values,
  // and one above the signed 64-bit maximum would turn negative when read as `long long`.
  if (value.is_number_unsigned()) return QString::number(value.get<unsigned long long>());
  if (value.is_number_integer()) return QString::number(value.get<long long>());
  if (value.is_number_float()) {
    const double real = value.get<double>();
    // Without this test a NaN, which differs from its own `trunc`, would be printed as the text
    // "nan".
    if (!std::isfinite(real)) return std::nullopt;
    if (std::trunc(real) != real) return shortestReal(real);
    // A whole real outside the 64-bit range has no integer to print: refused, never cast.
    if (real < -9223372036854775808.0 || real >= 9223372036854775808.0) return std::nullopt;
    // Both limits are powers of two that a double holds exactly: -2^63 fits a `long long` and
    // passes, 2^63 does not and is refused. A whole real prints without a fraction, so 25.0 gives
    // "25".
    return QString::number(static_cast<long long>(real));
  }
  // Null, arrays and nested objects end here, and `fromJson` then refuses the endpoint.
  return std::nullopt;
}

bool hasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The engine text carries keys as hexadecimal, not Base64: 32 bytes become 64 characters.
QString hex(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toHex());
}

}  // namespace

bool AwgEndpoint::isExtraKey(const QString& key) {
  // Built once, at the first call. The comparison is case-sensitive, so "jc" is found and "JC" is
  // not.
  static const QSet<QString> keys = [] {
    QSet<QString> set;
    for (const char* name : {"jc",
                             "jmin",
                             "jmax",
                             "s1",
                             "s2",
                             "s3",
                             "s4",
                             "h1",
                             "h2",
                             "h3",
                             "h4",
                             "i1",
                             "i2",
                             "i3",
                             "i4",
                             "i5",
                             "rekey_timeout",
                             "rekey_after_time",
                             "reject_after_time",
                             "keepalive_timeout",
                             "max_handshake_attempts",
                             "disable_cookies",
                             "random_trailers",
                             "header_protection_key",
                             "content_padding_addition"})
      set.insert(QString::fromLatin1(name));
    return set;
  }();
  return keys.contains(key);
}

Parsed<AwgEndpoint> AwgEndpoint::fromJson(const Json& object) {
  namespace f = json_fields;
  if (!object.is_object()) return Parsed<AwgEndpoint>::failure(QStringLiteral("awg: not an object"));
  AwgEndpoint endpoint;
  // A missing "uapi" leaves the extras empty, while one that is present but null is refused as a
  // non-object.
  if (object.contains("uapi")) {
    const Json& uapi = object.at("uapi");
    if (!uapi.is_object()) return Parsed<AwgEndpoint>::failure(QStringLiteral("awg uapi"));
    static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z0-9_]+$"));
    for (const auto& [name, value] : uapi.items()) {
      const QString key = QString::fromStdString(name);
      const std::optional<QString> text = valueText(value);
      // One bad extra refuses the whole endpoint; dropping just that extra would leave the engine
      // with part of the server's settings. The error carries the key, never the value.
      if (!text || !plainKey.match(key).hasMatch() || !isExtraKey(key) || hasLineBreak(*text))
        return Parsed<AwgEndpoint>::failure(QStringLiteral("uapi ") + key);
      endpoint.uapi.emplace_back(key, *text);
    }
  }
  // A member that is absent, of another type or, for the port, outside the int range reads as
  // none, so all these cases share one error.
  const std::optional<int> port = f::integer(object, "port");
  const std::optional<QString> publicKey = f::text(object, "publicKey");
  if (!port) return Parsed<AwgEndpoint>::failure(QStringLiteral("awg port"));
  if (!publicKey) return Parsed<AwgEndpoint>::failure(QStringLiteral("awg publicKey"));
  endpoint.port = *port;
  endpoint.publicKey = *publicKey;
  // A keep-alive sent as a JSON number also reads as none, and `uapiText` then writes its default
  // "25-35".
  endpoint.keepalive = f::text(object, "keepalive");
  // The keep-alive value lands on a line of its own: a line break would add lines of the server's.
  if (endpoint.keepalive && hasLineBreak(*endpoint.keepalive))
    return Parsed<AwgEndpoint>::failure(QStringLiteral("awg keepalive"));
  // The MTU has no line in the engine text, so whoever sets up the interface has to read it from
  // here.
  endpoint.mtu = f::integer(object, "mtu");
  return Parsed<AwgEndpoint>::ok(std::move(endpoint));
}

std::optional<QString> AwgEndpoint::uapiText(const QString& host, const QString& presharedKey,
                                             const QByteArray& privateKey) const {
  // The two Base64 keys are decoded before their sizes are tested; the private key arrives as raw
  // bytes and needs the size test alone.
  const std::optional<QByteArray> serverKey = strictBase64(publicKey);
  const std::optional<QByteArray> shared = strictBase64(presharedKey);
  if (!serverKey || serverKey->size() != 32 || !shared || shared->size() != 32 || privateKey.size() != 32)
    return std::nullopt;
  // The host lands on the endpoint line: a line break would add lines of its own.
  if (hasLineBreak(host)) return std::nullopt;
  // An IPv6 address needs brackets before the port; one already in brackets keeps its pair.
  const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
  // With port 443, "::1" becomes "[::1]:443"; a host name has no colon and stays as it is.
  const QString endpointHost =
      host.contains(QLatin1Char(':')) && !bracketed ? QLatin1Char('[') + host + QLatin1Char(']') : host;

  // Sorting a copy leaves `uapi` in the order received and makes the text independent of that
  // order.
  std::vector<std::pair<QString, QString>> extras = uapi;
  std::stable_sort(extras.begin(), extras.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  QStringList lines;
  // The order of lines matters: device settings come first, because "public_key" opens a peer and
  // the lines after it apply to that peer.
  lines << QStringLiteral("private_key=") + hex(privateKey);
  for (const auto& [key, value] : extras)
    lines << key + QLatin1Char('=') + value;
  // The two "replace" lines clear earlier peers and address ranges, so applying the text to a
  // configured device does not add to the old state. The allowed ranges cover all of IPv4 and
  // IPv6.
  lines << QStringLiteral("replace_peers=true") << QStringLiteral("public_key=") + hex(*serverKey)
        << QStringLiteral("preshared_key=") + hex(*shared)
        << QStringLiteral("endpoint=") + endpointHost + QLatin1Char(':') + QString::number(port)
        << QStringLiteral("persistent_keepalive_interval=") + keepalive.value_or(QStringLiteral("25-35"))
        << QStringLiteral("replace_allowed_ips=true") << QStringLiteral("allowed_ip=0.0.0.0/0")
        << QStringLiteral("allowed_ip=::/0");
  // `join` puts breaks between lines only, so the last line gets its own here.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace zelmor
