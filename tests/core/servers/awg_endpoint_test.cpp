/*
 * Exercises both halves of AwgEndpoint: fromJson, which turns a JSON object into an endpoint or an
 * error text, and uapiText, which renders an endpoint with a host, a preshared key and a private
 * key into key=value lines. The parsing tests mostly vary one member inside an otherwise valid
 * object, and the text tests build their endpoints through a fixture. Since a line break separates
 * the output lines, a value that carries one must give no result instead of an additional line.
 */
#include "core/servers/awg_endpoint.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using zelmor::AwgEndpoint;
using Json = nlohmann::ordered_json;

// Consecutive byte values, so that an expected hex text can be read off the arguments: bytes(32,
// 0x10) runs from 10 to 2f.
QByteArray bytes(int count, int first) {
  QByteArray data;
  for (int i = 0; i < count; ++i)
    data.append(static_cast<char>(first + i));
  return data;
}

// The text is padded: 32 bytes become 44 characters, the last of them "=". The key test below cuts
// exactly that character off.
QString base64(const QByteArray& data) {
  return QString::fromLatin1(data.toBase64());
}

// Takes whatever JSON value a case needs, not only an object, so a row can pass a bare number as
// uapi. Port and public key are valid, which leaves uapi alone to decide the outcome.
Json endpointWith(Json uapi) {
  Json object = {{"port", 51820}, {"publicKey", base64(bytes(32, 0x10)).toStdString()}};
  object["uapi"] = std::move(uapi);
  return object;
}

// A rejected endpoint is recorded as a failure together with its error, and an empty list is
// returned, so the missing value is never dereferenced.
std::vector<std::pair<QString, QString>> uapiOf(const char* uapi) {
  const auto parsed = AwgEndpoint::fromJson(endpointWith(Json::parse(uapi)));
  EXPECT_TRUE(parsed.value.has_value()) << parsed.error.toStdString();
  return parsed.value ? parsed.value->uapi : std::vector<std::pair<QString, QString>>{};
}

TEST(AwgEndpoint, ExtraValuesBecomeTextsInTheOrderReceived) {
  using Pairs = std::vector<std::pair<QString, QString>>;
  // The keys are not in alphabetical order, so a container that sorts them would fail here. A
  // whole double loses its fraction (40.0 gives "40"), and a string passes through unchanged.
  EXPECT_EQ(uapiOf(R"({"jc":4,"jmin":40.0,"disable_cookies":true,"s1":"15"})"),
            (Pairs{{QStringLiteral("jc"), QStringLiteral("4")},
                   {QStringLiteral("jmin"), QStringLiteral("40")},
                   {QStringLiteral("disable_cookies"), QStringLiteral("true")},
                   {QStringLiteral("s1"), QStringLiteral("15")}}));
  // The first number is 2^64-1, the largest unsigned 64-bit value, which neither a signed integer
  // nor a double can hold exactly. Negative zero counts as whole and comes out as "0", while 0.1
  // and 1e-7 stay fractional.
  EXPECT_EQ(uapiOf(R"({"h1":18446744073709551615,"h2":-3,"h3":0.1,"h4":-0.0,"i1":1e-7,"jmax":false})"),
            (Pairs{{QStringLiteral("h1"), QStringLiteral("18446744073709551615")},
                   {QStringLiteral("h2"), QStringLiteral("-3")},
                   {QStringLiteral("h3"), QStringLiteral("0.1")},
                   {QStringLiteral("h4"), QStringLiteral("0")},
                   {QStringLiteral("i1"), QStringLiteral("1e-07")},
                   {QStringLiteral("jmax"), QStringLiteral("false")}}));
}

TEST(AwgEndpoint, AnExtraThatIsNotAPlainDeviceKeyRejectsTheEndpoint) {
  // The error is "uapi " followed by the offending key, so the empty key leaves just the trailing
  // space. In the first row the valid jc passes and the second key is named. The double
  // 9223372036854775808.0 is 2^63, one more than a signed 64-bit integer can hold. A uapi that is
  // no object has no key to name and gets its own text.
  const struct {
    const char* uapi;
    const char* error;
  } cases[] = {
      {R"({"jc":4,"j-c":4})", "uapi j-c"},
      {R"({"":4})", "uapi "},
      {R"({"jc":"4\nendpoint=10.0.0.1:1"})", "uapi jc"},
      {R"({"jc":"4\r"})", "uapi jc"},
      {R"({"jc":[4]})", "uapi jc"},
      {R"({"jc":{"a":1}})", "uapi jc"},
      {R"({"jc":null})", "uapi jc"},
      {R"({"jc":1e300})", "uapi jc"},  // whole but outside 64 bits: never cast
      {R"({"jc":9223372036854775808.0})", "uapi jc"},
      // Keys the app writes itself, machine-local keys, peer keys and unknown ones.
      {R"({"private_key":"00"})", "uapi private_key"},
      {R"({"replace_peers":false})", "uapi replace_peers"},
      {R"({"listen_port":1})", "uapi listen_port"},
      {R"({"fwmark":1})", "uapi fwmark"},
      {R"({"public_key":"00"})", "uapi public_key"},
      {R"({"endpoint":"10.0.0.1:1"})", "uapi endpoint"},
      {R"({"allowed_ip":"10.0.0.0/8"})", "uapi allowed_ip"},
      {R"({"Jmax":70})", "uapi Jmax"},
      {R"({"colour":1})", "uapi colour"},
      {R"(7)", "awg uapi"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.uapi);
    const auto parsed = AwgEndpoint::fromJson(endpointWith(Json::parse(row.uapi)));
    EXPECT_FALSE(parsed.value.has_value());
    EXPECT_EQ(parsed.error, QString::fromLatin1(row.error));
  }
  // The numbered i keys end at 5, so i5 and i6 stand on either side of the limit.
  EXPECT_TRUE(AwgEndpoint::isExtraKey(QStringLiteral("content_padding_addition")));
  EXPECT_TRUE(AwgEndpoint::isExtraKey(QStringLiteral("i5")));
  EXPECT_FALSE(AwgEndpoint::isExtraKey(QStringLiteral("i6")));
}

TEST(AwgEndpoint, RequiredAndOptionalMembers) {
  // Fractions are cut, not rounded: 51820.9 gives 51820. An unknown member beside uapi is ignored,
  // unlike an unknown key inside it, and a missing uapi means no extras. The key "k" passes here
  // because its length is checked only when the text is made.
  const auto full = AwgEndpoint::fromJson(
      Json::parse(R"({"port":51820.9,"publicKey":"k","keepalive":"20","mtu":1280.5,"extra":1})"));
  ASSERT_TRUE(full.value.has_value());
  EXPECT_EQ(full.value->port, 51820);
  EXPECT_EQ(full.value->keepalive, QStringLiteral("20"));
  EXPECT_EQ(full.value->mtu, 1280);
  EXPECT_TRUE(full.value->uapi.empty());

  // An optional member of the wrong type is dropped and the endpoint still stands: here keepalive
  // is a number and mtu a string.
  const auto loose =
      AwgEndpoint::fromJson(Json::parse(R"({"port":1,"publicKey":"k","keepalive":25,"mtu":"1280"})"));
  ASSERT_TRUE(loose.value.has_value());
  EXPECT_FALSE(loose.value->keepalive.has_value());
  EXPECT_FALSE(loose.value->mtu.has_value());

  // A required member that is missing, of the wrong type or out of range rejects the endpoint, and
  // so does a top level that is no object. The last row shows the limit of the leniency above: a
  // keepalive text with a line break is not dropped but rejects everything.
  for (const char* text : {R"({"publicKey":"k"})", R"({"port":"1","publicKey":"k"})", R"({"port":1})",
                           R"({"port":1,"publicKey":7})", R"({"port":1e12,"publicKey":"k"})", R"([1])",
                           R"({"port":1,"publicKey":"k","keepalive":"25\nallowed_ip=10.0.0.0/8"})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AwgEndpoint::fromJson(Json::parse(text)).value.has_value());
  }
}

class AwgTextTest : public ::testing::Test {
protected:
  AwgEndpoint endpoint(const char* uapi = "{}", std::optional<const char*> keepalive = std::nullopt) {
    Json object = endpointWith(Json::parse(uapi));
    // Set only when the test gives one, so that the default can be seen with the member absent.
    if (keepalive) object["keepalive"] = *keepalive;
    const auto parsed = AwgEndpoint::fromJson(object);
    EXPECT_TRUE(parsed.value.has_value());
    return parsed.value.value_or(AwgEndpoint{});
  }

  // uapiText takes the private key as raw bytes but the preshared key as base64. The three keys
  // start at different bytes (10, 40 and a0), so a mix-up would show in the hex output.
  const QByteArray _private = bytes(32, 0xA0);
  const QString _preshared = base64(bytes(32, 0x40));
};

TEST_F(AwgTextTest, LinesComeInTheirFixedOrderWithTheExtrasSortedByKey) {
  // The extras are given as s1, jc, jmax, h1 and must come out sorted. They stand before
  // public_key because that line opens the peer's section, and these are device settings.
  const std::optional<QString> text = endpoint(R"({"s1":15,"jc":4,"jmax":70,"h1":1})", "30")
                                          .uapiText(QStringLiteral("fra1.example"), _preshared, _private);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            QStringLiteral("private_key=a0a589e1c46221796c3dafa6d4ebe802c0877f146a01663125035539575b6a6a\n"
                           "h1=1\n"
                           "jc=4\n"
                           "jmax=70\n"
                           "s1=15\n"
                           "replace_peers=true\n"
                           "public_key=101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f\n"
                           "preshared_key=404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f\n"
                           "endpoint=fra1.example:51820\n"
                           "persistent_keepalive_interval=30\n"
                           "replace_allowed_ips=true\n"
                           "allowed_ip=0.0.0.0/0\n"
                           "allowed_ip=::/0\n"));
}

TEST_F(AwgTextTest, KeepaliveDefaultsToARangeAndIPv6HostsGetOnePairOfBrackets) {
  // An IPv6 host has colons of its own, so it needs brackets to set it apart from the port; a host
  // that already has them must not get a second pair.
  const AwgEndpoint plain = endpoint();
  const struct {
    const char* host;
    const char* line;
  } cases[] = {
      {"10.1.2.3", "endpoint=10.1.2.3:51820"},
      {"2001:db8::1", "endpoint=[2001:db8::1]:51820"},
      {"[2001:db8::1]", "endpoint=[2001:db8::1]:51820"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.host);
    // If no text came back, splitting the empty string gives a single entry, and the size check
    // stops the test before an index runs past the end.
    const QStringList lines = plain.uapiText(QString::fromLatin1(row.host), _preshared, _private)
                                  .value_or(QString())
                                  .split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10);  // nine lines and the empty text after the last "\n"
    // Without extras, replace_peers directly follows private_key; each extra would move the later
    // indexes by one.
    EXPECT_EQ(lines.at(1), QStringLiteral("replace_peers=true"));
    EXPECT_EQ(lines.at(4), QString::fromLatin1(row.line));
    EXPECT_EQ(lines.at(5), QStringLiteral("persistent_keepalive_interval=25-35"));
  }
}

TEST_F(AwgTextTest, AKeyThatIsNotExactly32BytesGivesNone) {
  const AwgEndpoint plain = endpoint();
  const QString host = QStringLiteral("fra1.example");
  EXPECT_FALSE(plain.uapiText(host, base64(bytes(31, 1)), _private));
  EXPECT_FALSE(plain.uapiText(host, base64(bytes(33, 1)), _private));
  EXPECT_FALSE(plain.uapiText(host, _preshared.left(43), _private));  // padding cut off
  EXPECT_FALSE(
      plain.uapiText(host, QStringLiteral("not base64 at all!!!!!!!!!!!!!!!!!!!!!!!!!!="), _private));
  EXPECT_FALSE(plain.uapiText(host, _preshared, _private.left(31)));
  // A copy, so that plain keeps its valid key for the last check. The public key is replaced after
  // parsing, which shows that the text step checks it itself.
  AwgEndpoint shortServerKey = plain;
  shortServerKey.publicKey = base64(bytes(31, 1));
  EXPECT_FALSE(shortServerKey.uapiText(host, _preshared, _private));
  // The same host with all keys intact succeeds, so each refusal above comes from the one key that
  // was changed.
  EXPECT_TRUE(plain.uapiText(host, _preshared, _private));
}

TEST_F(AwgTextTest, AHostWithALineBreakGivesNone) {
  // Copied as it stands, this host would end the endpoint line early and add an allowed_ip line
  // and a second endpoint line. A lone carriage return is refused as well.
  EXPECT_FALSE(endpoint().uapiText(QStringLiteral("a.example:1\nallowed_ip=10.0.0.0/8\nendpoint=b.example"),
                                   _preshared, _private));
  EXPECT_FALSE(endpoint().uapiText(QStringLiteral("a.example\r"), _preshared, _private));
}

}  // namespace
