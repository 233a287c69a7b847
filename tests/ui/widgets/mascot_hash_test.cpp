/*
 * Pins the number sequence that a seed gives, by fixed values and by two rules: neighbouring seeds
 * overlap, and each value is a whole number of ten-thousandths below 1.
 */
#include "ui/widgets/mascot_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using zelmor::MascotHash;

TEST(MascotHash, SeedsOfTheFirstBlinksAndGlanceGiveTheirValues) {
  struct Case {
    std::uint64_t seed;
    double first;
    double second;
  };
  for (const Case& c : {Case{11, 0.4726, 0.6683}, Case{12, 0.6683, 0.8431}, Case{97, 0.5891, 0.3892}}) {
    MascotHash hash(c.seed);
    EXPECT_DOUBLE_EQ(hash.next(), c.first) << c.seed;
    EXPECT_DOUBLE_EQ(hash.next(), c.second) << c.seed;
  }
}

TEST(MascotHash, StateZeroGivesSplitMixFirstOutput) {
  // SplitMix64 from state 0 first returns 0xE220A8397B1DCDAF, whose top bit is set: an
  // arithmetic shift would give another value.
  MascotHash hash(0);
  // The value is the 64-bit output modulo 10000, divided by 10000, so it keeps the last four
  // decimal digits.
  EXPECT_DOUBLE_EQ(hash.next(), static_cast<double>(0xE220A8397B1DCDAFULL % 10000) / 10000);
}

// Seeds 11 and 12 above show it: 11 gives 0.4726 and 0.6683, and 12 starts with 0.6683. Sequences
// of neighbouring seeds are therefore the same one shifted by a step, not independent ones.
TEST(MascotHash, SeedOneHigherStartsWhereTheSeedsSecondValueIs) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (const std::uint64_t w :
       {std::uint64_t{0}, std::uint64_t{11}, std::uint64_t{96}, std::uint64_t{123456789}, max - 1, max}) {
    MascotHash seeded(w);
    seeded.next();
    MascotHash higher(w + 1);  // wraps to 0 for the largest seed
    for (int i = 0; i < 4; ++i)
      EXPECT_DOUBLE_EQ(higher.next(), seeded.next()) << w << " step " << i;
  }
}

TEST(MascotHash, ValuesStayInsideTheirRangeInSteps) {
  MascotHash hash(42);
  for (int i = 0; i < 1000; ++i) {
    const double v = hash.next();
    ASSERT_GE(v, 0);
    // The largest remainder is 9999, so 1 is never reached.
    ASSERT_LE(v, 0.9999);
    // Needs a tolerance, because most four-digit decimals have no exact binary form.
    EXPECT_NEAR(v * 10000, std::round(v * 10000), 1e-6);
  }
}

}  // namespace
