/*
 * Runs a table of key texts through HotKey::parse and compares the modifier flags, the usage and
 * the kind of identifier of each accepted one. A second test parses one text several times to
 * compare the identifiers with each other.
 */
#include "ui/desktop/system/hot_key.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using zelmor::HotKey;

struct HotKeyCase {
  const char* text;
  bool valid;
  bool control;
  bool alt;
  bool shift;
  bool meta;
  std::uint32_t usage;
};

class HotKeyParseTest : public ::testing::TestWithParam<HotKeyCase> {};

TEST_P(HotKeyParseTest, ReadsModifiersAndOneOfTheThirtySixKeys) {
  const HotKeyCase& c = GetParam();
  const std::optional<HotKey> hotKey = HotKey::parse(QString::fromLatin1(c.text));
  ASSERT_EQ(hotKey.has_value(), c.valid) << c.text;
  // Rejected texts stop here, because an empty optional must not be dereferenced. The flags and
  // usage in their rows are therefore placeholders.
  if (!hotKey) return;
  EXPECT_EQ(hotKey->control, c.control);
  EXPECT_EQ(hotKey->alt, c.alt);
  EXPECT_EQ(hotKey->shift, c.shift);
  EXPECT_EQ(hotKey->meta, c.meta);
  EXPECT_EQ(hotKey->usage, c.usage);
  EXPECT_EQ(hotKey->identifier.version(), QUuid::Random);
}

// An unknown word is skipped as long as a modifier remains: "ctrl+foo+1" parses as ctrl+1, while
// "foo+z" has no modifier left and fails like "z". The digit 0 comes after 9 in the usages: 1 is
// 0x1E, 9 is 0x26 and 0 is 0x27 in the low byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, HotKeyParseTest,
    ::testing::Values(HotKeyCase{"ctrl+alt+z", true, true, true, false, false, 0x0007001D},
                      HotKeyCase{"CTRL+ALT+Z", true, true, true, false, false, 0x0007001D},
                      HotKeyCase{"z", false, false, false, false, false, 0},
                      HotKeyCase{"ctrl+f5", false, false, false, false, false, 0},
                      HotKeyCase{"foo+z", false, false, false, false, false, 0},
                      HotKeyCase{"ctrl+", false, false, false, false, false, 0},
                      HotKeyCase{"win+0", true, false, false, false, true, 0x00070027},
                      HotKeyCase{"ctrl+foo+1", true, true, false, false, false, 0x0007001E},
                      HotKeyCase{"shift+alt+a", true, false, true, true, false, 0x00070004},
                      HotKeyCase{"ctrl+9", true, true, false, false, false, 0x00070026},
                      HotKeyCase{"ctrl+alt+zz", false, false, false, false, false, 0}));

TEST(HotKeyTest, EveryParseHasANewIdentifier) {
  QSet<QUuid> seen;
  for (int i = 0; i < 8; ++i)
    seen.insert(HotKey::parse(QStringLiteral("ctrl+alt+z"))->identifier);
  // A set drops duplicates, so its size is 8 only when no two identifiers are equal.
  EXPECT_EQ(seen.size(), 8);
}

}  // namespace
