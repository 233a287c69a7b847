#pragma once

#include <QPointer>
#include <QScrollArea>
#include <optional>

#include "core/runtime/timer.h"
#include "ui/desktop/home/state_card.h"
#include "ui/widgets/hero_state.h"
#include "ui/widgets/mascot_mood.h"

namespace zelmor {

class ConnectionController;
class DesktopServices;
class GlobeDial;
class LiveTraffic;
class Mascot;
class SessionTimer;
class StatusRow;

// The home page's left column: the globe with the mascot, the status line, the session timer and
// the state card, centred, at least as high as the room it is given and scrolling when taller.
// The globe's area is the offered height less 290, kept between 220 and 360. The mascot's mood
// follows the connection: peek while connecting, a 2600 ms celebration when it comes up (then
// happy), worried after a failure, idle otherwise; leaving the page stops the celebration.
class SessionView : public QScrollArea {
  Q_OBJECT

public:
  static constexpr int minimumArea = 220;
  static constexpr int maximumArea = 360;
  static constexpr int reservedHeight = 290;
  static constexpr int cardWidth = 460;
  static constexpr Clock::Duration celebration = std::chrono::milliseconds(2600);

  // The services, when given, let the failed card export the logs.
  SessionView(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services = nullptr,
              QWidget* parent = nullptr);
  ~SessionView() override;

  // The side of the globe's area for an offered height.
  static int areaFor(int height);
  int area() const { return _area; }

  GlobeDial* globe() const { return _globe; }
  Mascot* mascot() const { return _mascot; }
  MascotMood mood() const;
  bool celebrating() const { return _celebration.isActive(); }
  StatusRow* statusRow() const { return _status; }
  SessionTimer* timer() const { return _timer; }
  StateCard* card() const { return _card; }

  void refresh();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void _follow(HeroState state);
  void _tick();
  void _placeGlobe();
  void _showCard(HeroState state);

  ConnectionController& _controller;
  LiveTraffic& _traffic;
  DesktopServices* _services;
  QWidget* _column = nullptr;
  QWidget* _areaBox = nullptr;
  GlobeDial* _globe = nullptr;
  Mascot* _mascot = nullptr;
  StatusRow* _status = nullptr;
  SessionTimer* _timer = nullptr;
  QWidget* _cardBox = nullptr;
  QPointer<StateCard> _card;
  int _area = minimumArea;
  std::optional<HeroState> _shown;
  Timer _celebration;
};

}  // namespace zelmor
