/*
 * Mixes a copy of the advancing state and keeps its last four decimal digits: 123456 gives 0.3456.
 */
#include "ui/widgets/mascot_hash.h"

namespace zelmor {

double MascotHash::next() {
  _state += golden;
  std::uint64_t z = _state;
  z = (z ^ (z >> 30)) * m1;
  z = (z ^ (z >> 27)) * m2;
  z = z ^ (z >> 31);
  return static_cast<double>(z % 10000) / 10000;
}

}  // namespace zelmor
