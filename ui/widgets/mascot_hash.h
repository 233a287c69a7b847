#pragma once

#include <cstdint>

namespace zelmor {

// SplitMix64: the mascot's deterministic random source, so that blinks and glances fall at the
// same moments on every run. All arithmetic wraps modulo 2^64.
class MascotHash {
public:
  static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;
  static constexpr std::uint64_t m1 = 0xBF58476D1CE4E5B9ULL;
  static constexpr std::uint64_t m2 = 0x94D049BB133111EBULL;

  explicit MascotHash(std::uint64_t seed) : _state(seed * golden) {}

  // The next value in [0, 0.9999], in steps of 0.0001.
  double next();

private:
  std::uint64_t _state;
};

}  // namespace zelmor
