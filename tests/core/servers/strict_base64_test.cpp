#include "core/servers/strict_base64.h"

#include <gtest/gtest.h>

namespace {

using zelmor::strictBase64;

TEST(StrictBase64, DecodesOnlyCanonicalPaddedText) {
  const struct {
    const char* text;
    std::optional<QByteArray> bytes;
  } cases[] = {
      {"", QByteArray()},
      {"TWFu", QByteArray("Man")},
      {"TWE=", QByteArray("Ma")},
      {"TQ==", QByteArray("M")},
      {"+/+/", QByteArray::fromHex("fbffbf")},
      {"TWE", std::nullopt},       // padding missing
      {"TQ=", std::nullopt},       // length not a multiple of four
      {"T===", std::nullopt},      // too much padding
      {"TW=u", std::nullopt},      // padding inside
      {"TWF u", std::nullopt},     // white space
      {"TWF-", std::nullopt},      // URL-safe alphabet
      {"TWF=TWFu", std::nullopt},  // padding before the end
      {"TR==", std::nullopt},      // stray bits in the last group
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(strictBase64(QString::fromLatin1(row.text)), row.bytes);
  }
}

TEST(StrictBase64, AThirtyTwoByteKeyRoundTrips) {
  QByteArray key;
  for (int i = 0; i < 32; ++i)
    key.append(static_cast<char>(i * 7 + 3));
  EXPECT_EQ(strictBase64(QString::fromLatin1(key.toBase64())), key);
}

}  // namespace
