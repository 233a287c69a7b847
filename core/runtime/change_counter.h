#pragma once

#include <QObject>

namespace zelmor {

// An observable integer that only goes up: a store raises it on every change and views listen to
// `valueChanged`. Made at first use, after the application object exists.
class ChangeCounter : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 value READ value NOTIFY valueChanged)

public:
  using QObject::QObject;

  qint64 value() const { return _value; }
  void raise();
  // Back to 0 without a signal: a store's `resetForTesting`.
  void resetForTesting() { _value = 0; }

signals:
  void valueChanged(qint64 value);

private:
  qint64 _value = 0;
};

}  // namespace zelmor
