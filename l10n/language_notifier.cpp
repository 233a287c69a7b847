/*
 * Stores the new code before emitting the signal, so a listener that calls value() reads it.
 */
#include "l10n/language_notifier.h"

#include <utility>

namespace zelmor {

LanguageNotifier::LanguageNotifier(QString value, QObject* parent)
    : QObject(parent), _value(std::move(value)) {}

void LanguageNotifier::setValue(const QString& value) {
  if (value == _value) return;
  _value = value;
  emit valueChanged(_value);
}

}  // namespace zelmor
