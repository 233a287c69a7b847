/*
 * The value is stored before the signal, so listeners reading it back see the new one.
 */
#include "ui/theme_notifier.h"

namespace zelmor {

void ThemeNotifier::setValue(bool value) {
  if (value == _value) return;
  _value = value;
  emit valueChanged(value);
}

}  // namespace zelmor
