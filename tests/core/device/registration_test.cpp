/*
 * Feeds tables of server answers to Registration::fromJson and checks which ones become a
 * registration. The result and the error text are checked together: an accepted answer leaves the
 * error empty, and a refused one fills it without showing a value from the answer. The rows are
 * independent and need neither a keyring nor a network.
 */
#include "core/device/registration.h"

#include <gtest/gtest.h>

namespace {

using zelmor::Registration;
using Json = nlohmann::ordered_json;

// "credentials" may be absent, and unknown members are passed over, but a known member that is
// present must have the right type. So "vless":{} is accepted while "vless":"u" is refused, and a
// null "credentials" does not count as absent.
TEST(Registration, TakesTheDeviceIdAndSecretAndChecksTheCredentialTypes) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {R"({"deviceId":"D-1","secret":"s"})", true},
      {R"({"deviceId":"D-1","secret":"s","credentials":{}})", true},
      {R"({"deviceId":"D-1","secret":"s","credentials":{"vless":{"uuid":"u"},"hysteria2":{"password":"p"}}})",
       true},
      {R"({"deviceId":"D-1","secret":"s","credentials":{"vless":{},"hysteria2":{},"other":1}})", true},
      {R"({"deviceId":"D-1","secret":"s","extra":[1]})", true},
      {R"({"deviceId":"D-1"})", false},
      {R"({"secret":"s"})", false},
      {R"({"deviceId":7,"secret":"s"})", false},
      {R"({"deviceId":"D-1","secret":null})", false},
      {R"({"deviceId":"D-1","secret":"s","credentials":[]})", false},
      {R"({"deviceId":"D-1","secret":"s","credentials":null})", false},
      {R"({"deviceId":"D-1","secret":"s","credentials":{"vless":"u"}})", false},
      {R"({"deviceId":"D-1","secret":"s","credentials":{"vless":{"uuid":5}}})", false},
      {R"({"deviceId":"D-1","secret":"s","credentials":{"hysteria2":{"password":false}}})", false},
      {R"(["D-1","s"])", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.answer);
    QString error;
    const std::optional<Registration> registration = Registration::fromJson(Json::parse(row.answer), &error);
    EXPECT_EQ(registration.has_value(), row.accepted);
    EXPECT_EQ(error.isEmpty(), row.accepted);
    if (registration) {
      EXPECT_EQ(registration->deviceId, QStringLiteral("D-1"));
      EXPECT_EQ(registration->secret, QStringLiteral("s"));
    }
  }
}

// The rows allow 1 to 128 ASCII letters, digits, "-" and "_": 128 times "a" passes and 129 fails.
// A line break would end the header line early. The row with a zero byte gives its length, 4,
// since a plain literal would stop at that byte and become the valid "D-1".
TEST(Registration, TheDeviceIdMustBeAPlainTokenForItsHeader) {
  const std::string longest(128, 'a');
  const struct {
    std::string deviceId;
    bool accepted;
  } cases[] = {
      {"D-1", true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"dev_42-x", true},
      {longest, true},
      {longest + "a", false},
      {"", false},
      {"D-1\r\nX-Evil: 1", false},
      {"D-1\nX-Evil: 1", false},
      {std::string("D-1\0", 4), false},
      {"D 1", false},
      {"D:1", false},
      {"D/1", false},
      {"D\u00e9", false},  // a letter, but not an ASCII one
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.deviceId);
    QString error;
    // Built as a value instead of parsed from text, so control characters reach the check without
    // JSON escaping.
    const Json answer = {{"deviceId", row.deviceId}, {"secret", "s"}};
    EXPECT_EQ(Registration::fromJson(answer, &error).has_value(), row.accepted);
    if (!row.accepted) {
      EXPECT_EQ(error, QStringLiteral("\"deviceId\" is not a plain token"));
    }
  }
}

// The id and the secret are both valid here and only "credentials" is wrong, so the refusal comes
// from an answer that has real values to leak.
TEST(Registration, TheReasonNeverShowsAValue) {
  QString error;
  EXPECT_FALSE(Registration::fromJson(
      Json::parse(R"({"deviceId":"D-1","secret":"top-secret","credentials":7})"), &error));
  EXPECT_FALSE(error.contains(QStringLiteral("top-secret")));
  EXPECT_FALSE(error.contains(QStringLiteral("D-1")));
}

}  // namespace
