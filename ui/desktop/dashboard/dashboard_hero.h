#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class ConnectionController;
class LiveTraffic;
class PlaceChip;

// The dashboard's banner: the accent gradient with a shadow while protected, graphite otherwise;
// the mascot, the greeting, whether the machine is protected and where, and the place chip when
// there is a place server.
class DashboardHero : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal radius = 18;

  DashboardHero(ConnectionController& controller, LiveTraffic& traffic, std::function<void()> onChipTap,
                QWidget* parent = nullptr);

  bool isProtected() const { return _protected; }
  // None without a place server.
  PlaceChip* chip() const { return _chip; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool _protected;
  PlaceChip* _chip = nullptr;
};

}  // namespace zelmor
