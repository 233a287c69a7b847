#pragma once

#include <QObject>

namespace zelmor {

// Holds whether the dark theme is in force and tells its listeners when that changes; views
// rebuild on it, so every palette role is read again.
class ThemeNotifier : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  bool value() const { return _value; }
  // Notifies only when the value differs from the one held.
  void setValue(bool value);
  // Puts a value back without notifying anyone (store resets in tests).
  void resetValue(bool value) { _value = value; }

signals:
  void valueChanged(bool value);

private:
  bool _value = false;
};

}  // namespace zelmor
