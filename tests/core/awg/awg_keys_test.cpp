/*
 * Pins down the JSON form in which AwgKeys are stored: toJson writes three text members in a fixed
 * order, and fromJson gives keys only for an object that has all of them.
 */
#include "core/device/awg_keys.h"

#include <gtest/gtest.h>

namespace {

using zelmor::AwgKeys;
using Json = nlohmann::ordered_json;

TEST(AwgKeys, TheStoredFormRoundTrips) {
  const AwgKeys keys{QByteArray(32, '\x07'), QStringLiteral("cHNr"), QStringLiteral("10.66.0.2/32")};
  const Json stored = keys.toJson();
  // Compared as text, so the order of the members counts too. Only the private key is encoded; the
  // other two are written as they are.
  EXPECT_EQ(
      stored.dump(),
      R"({"privateKey":"BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=","presharedKey":"cHNr","address":"10.66.0.2/32"})");
  const std::optional<AwgKeys> back = AwgKeys::fromJson(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->privateKey, keys.privateKey);
  EXPECT_EQ(back->presharedKey, keys.presharedKey);
  EXPECT_EQ(back->address, keys.address);
}

TEST(AwgKeys, EveryMemberMustBeATextAndTheKeyValidBase64) {
  // Each row breaks one thing: a member missing, of the wrong type, or a key that is not base64.
  // "AAA" lacks its padding and "AA*A" has a character outside the alphabet.
  for (const char* stored : {
           R"({"presharedKey":"p","address":"a"})",
           R"({"privateKey":"AAAA","address":"a"})",
           R"({"privateKey":"AAAA","presharedKey":"p"})",
           R"({"privateKey":7,"presharedKey":"p","address":"a"})",
           R"({"privateKey":"AAAA","presharedKey":null,"address":"a"})",
           R"({"privateKey":"AAAA","presharedKey":"p","address":[]})",
           R"({"privateKey":"AAA","presharedKey":"p","address":"a"})",
           R"({"privateKey":"AA*A","presharedKey":"p","address":"a"})",
           R"(["AAAA","p","a"])",
       }) {
    SCOPED_TRACE(stored);
    EXPECT_FALSE(AwgKeys::fromJson(Json::parse(stored)));
  }
  // "AAAA" is only three bytes, so the length of the key is not checked here.
  EXPECT_TRUE(AwgKeys::fromJson(Json::parse(R"({"privateKey":"AAAA","presharedKey":"p","address":"a"})")));
}

}  // namespace
