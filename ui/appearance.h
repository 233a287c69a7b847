#pragma once

#include <QObject>

namespace zelmor {

// What the platform asks of the app's looks: a dark appearance and reduced motion. The desktop
// installs the layer that asks the system; until one is installed the app sees a light
// appearance with motion on.
class Appearance : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  virtual bool isDark() const = 0;
  virtual bool reduceMotion() const = 0;

  // The installed layer, else a fixed one: light, motion on.
  static Appearance& current();
  // Makes `layer` the current one (nullptr: the fixed one); the caller keeps ownership. Returns the
  // layer it replaces (nullptr for the fixed one).
  static Appearance* install(Appearance* layer);

signals:
  // Either value changed.
  void changed();
};

}  // namespace zelmor
