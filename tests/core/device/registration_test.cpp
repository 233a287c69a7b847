#include "core/device/registration.h"

#include <gtest/gtest.h>

namespace {

using zelmor::Registration;
using Json = nlohmann::ordered_json;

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

TEST(Registration, TheReasonNeverShowsAValue) {
  QString error;
  EXPECT_FALSE(Registration::fromJson(
      Json::parse(R"({"deviceId":"D-1","secret":"top-secret","credentials":7})"), &error));
  EXPECT_FALSE(error.contains(QStringLiteral("top-secret")));
  EXPECT_FALSE(error.contains(QStringLiteral("D-1")));
}

}  // namespace
