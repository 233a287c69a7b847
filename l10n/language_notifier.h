#pragma once

#include <QObject>
#include <QString>

namespace zelmor {

// Holds the app's language code and tells its listeners when it changes; views rebuild on it.
class LanguageNotifier : public QObject {
  Q_OBJECT

public:
  explicit LanguageNotifier(QString value, QObject* parent = nullptr);

  QString value() const { return _value; }
  // Notifies only when the code differs from the one held.
  void setValue(const QString& value);
  // Puts a value back without notifying anyone (store resets in tests).
  void resetValue(const QString& value) { _value = value; }

signals:
  void valueChanged(const QString& value);

private:
  QString _value;
};

}  // namespace zelmor
