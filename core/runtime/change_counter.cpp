/*
 * Raises the count before signalling, so slots reading `value` see the new number.
 */
#include "core/runtime/change_counter.h"

namespace zelmor {

void ChangeCounter::raise() {
  ++_value;
  emit valueChanged(_value);
}

}  // namespace zelmor
