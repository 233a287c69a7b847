#pragma once

#include <QWidget>

namespace zelmor {

// The security check-up: a ring with how many of the four items are done, the title and the
// count, then one line per item with a filled or an empty circle. Read when built.
class SecurityCheckup : public QWidget {
  Q_OBJECT

public:
  explicit SecurityCheckup(QWidget* parent = nullptr);
};

}  // namespace zelmor
