#pragma once

#include <QWidget>

namespace zelmor {

class BusyRing;

// The wizard's permission step: the heading, a picture of the elevation prompt the system will
// show, three lines on what it means and, while the wait runs, a progress ring.
class PermissionStep : public QWidget {
  Q_OBJECT

public:
  static constexpr int ringSize = 18;

  explicit PermissionStep(bool installing, QWidget* parent = nullptr);

  void setInstalling(bool installing);
  bool showsProgress() const;
  BusyRing* progress() const { return _ring; }

private:
  BusyRing* _ring;
};

}  // namespace zelmor
