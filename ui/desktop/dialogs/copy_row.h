#pragma once

#include <QWidget>

#include "core/servers/server.h"

namespace zelmor {

// A card row of the IP check: a round icon, the label in caption style over the value (after the
// server's small flag when one is given, cut with an ellipsis), and a "copy" text button that puts
// the value on the clipboard and tells so in a short message over the window.
class CopyRow : public QWidget {
  Q_OBJECT

public:
  CopyRow(const QString& icon, const QString& label, const QString& value, ServerPtr server,
          QWidget* parent = nullptr);

  QString value() const { return _value; }
  void copy();

private:
  QString _value;
};

}  // namespace zelmor
