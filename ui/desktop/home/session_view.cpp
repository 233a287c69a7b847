/*
 * Lays out the home column and routes two signals into it. A controller change runs refresh(),
 * which brings the mood, globe, status line and card to the new state; a traffic change runs
 * _tick(), which touches the timer and the card's live values. The globe and mascot are outside
 * the layout: _areaBox reserves their room, and _placeGlobe() lays them over it when the box moves
 * or changes size.
 */
#include "ui/desktop/home/session_view.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "core/vpn/connection_controller.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/home/blocked_card.h"
#include "ui/desktop/home/exposed_card.h"
#include "ui/desktop/home/failed_card.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/home/protected_card.h"
#include "ui/desktop/home/session_timer.h"
#include "ui/desktop/home/status_row.h"
#include "ui/desktop/live_traffic.h"
#include "ui/widgets/globe_dial.h"
#include "ui/widgets/mascot.h"

namespace zelmor {

namespace {

// Empty when there is no server to show, which leaves the globe without a point.
std::optional<GeoPoint> pointOf(const ConnectionController& controller) {
  const ServerPtr server = shownServer(controller);
  return server ? GeoPoint::city(server->location) : std::nullopt;
}

// The exposed card also covers connecting and disconnecting, so the card changes when a run ends
// in a connection or a failure, not when it starts.
StateCardKind cardKindFor(HeroState state, const ConnectionController& controller) {
  switch (state) {
    case HeroState::connected:
      return StateCardKind::protected_;
    case HeroState::failed:
      // An empty failure compares unequal to a value, so a failed state without a reason gets the
      // failed card.
      return controller.lastFailure() == ConnectFailure::unreachable ? StateCardKind::blocked
                                                                     : StateCardKind::failed;
    case HeroState::disconnected:
    case HeroState::connecting:
    case HeroState::disconnecting:
      break;
  }
  return StateCardKind::exposed;
}

}  // namespace

SessionView::SessionView(ConnectionController& controller, LiveTraffic& traffic, DesktopServices* services,
                         QWidget* parent)
    : QScrollArea(parent),
      _controller(controller),
      _traffic(traffic),
      _services(services),
      _celebration([this] {
        // The celebration settles into happy. _shown stays connected, so later refreshes in that
        // state don't start it again.
        if (_mascot) _mascot->setMood(MascotMood::happy);
      }) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

  _column = new QWidget;
  _column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(_column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  _areaBox = new QWidget;
  // The layout can move the box without resizing this view, for instance when the card grows, so
  // its events are watched.
  _areaBox->installEventFilter(this);
  layout->addWidget(_areaBox, 0, Qt::AlignHCenter);
  layout->addSpacing(18);
  _status = new StatusRow;
  layout->addWidget(_status);
  layout->addSpacing(4);
  _timer = new SessionTimer;
  layout->addWidget(_timer);
  layout->addSpacing(14);
  _cardBox = new QWidget;
  _cardBox->setFixedWidth(cardWidth);
  auto* cardLayout = new QVBoxLayout(_cardBox);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_cardBox, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  // The drawings reach past their squares: they lie on the column, not clipped by the area.
  _globe = new GlobeDial(_area * 0.87, heroStateOf(_controller), pointOf(_controller), _column);
  _mascot = new Mascot(MascotMood::idle, true, _column);
  setWidget(_column);
  // The scroll area fills its widget's background; the page's shows through instead.
  _column->setAutoFillBackground(false);

  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  connect(&_traffic, &LiveTraffic::changed, this, [this] { _tick(); });
  _area = areaFor(height());
  // The box is as high as the dial, not square: an area of 360 gives 313.2, thus 313.
  _areaBox->setFixedSize(_area, static_cast<int>(std::round(_area * 0.87)));
  refresh();
}

SessionView::~SessionView() {
  // The callback uses this view, so the timer is stopped before teardown goes on.
  _celebration.stop();
}

int SessionView::areaFor(int height) {
  // A height of 600 gives 310; 400 would give 110 and is raised to 220; 800 would give 510 and is
  // cut to 360.
  return std::clamp(height - reservedHeight, minimumArea, maximumArea);
}

MascotMood SessionView::mood() const {
  return _mascot->mood();
}

void SessionView::refresh() {
  // One reading of the state goes to the mood, globe, status line and card, so these four agree.
  const HeroState state = heroStateOf(_controller);
  _follow(state);
  _globe->setState(state);
  _globe->setPoint(pointOf(_controller));
  _status->showState(_controller, state);
  _showCard(state);
  _tick();
}

void SessionView::_follow(HeroState state) {
  // The controller may notify without a change of state, and going on would restart the
  // celebration. _shown starts empty, so the first call does set a mood.
  if (_shown == state) return;
  _shown = state;
  // Stopped before the new mood is set: otherwise a failure 1000 ms into the celebration would
  // turn from worried to happy when the 2600 ms run out.
  _celebration.stop();
  MascotMood mood = MascotMood::idle;
  switch (state) {
    case HeroState::connected:
      mood = MascotMood::celebrate;
      _celebration.start(celebration);
      break;
    case HeroState::connecting:
      mood = MascotMood::peek;
      break;
    case HeroState::failed:
      mood = MascotMood::worried;
      break;
    case HeroState::disconnected:
    case HeroState::disconnecting:
      break;
  }
  _mascot->setMood(mood);
}

void SessionView::_tick() {
  const bool lit = heroStateOf(_controller) == HeroState::connected;
  _timer->showTime(formatSession(_traffic.session()), lit);
  if (_card) _card->tick();
}

void SessionView::_showCard(HeroState state) {
  const StateCardKind kind = cardKindFor(state, _controller);
  if (_card && _card->kind() == kind) {
    // The failed card got its reason when it was made, so a later failure of the same kind has to
    // be handed over. The other cards just refresh.
    if (auto* failed = qobject_cast<FailedCard*>(_card.data()); failed && _controller.lastFailure())
      failed->setFailure(*_controller.lastFailure());
    else
      _card->refresh();
    return;
  }
  if (_card) {
    // Later: a click inside the old card may be what led here.
    _card->hide();
    _card->deleteLater();
  }
  StateCard* card = nullptr;
  switch (kind) {
    case StateCardKind::protected_:
      card = new ProtectedCard(_controller, _traffic);
      break;
    case StateCardKind::exposed:
      card = new ExposedCard;
      break;
    case StateCardKind::blocked:
      card = new BlockedCard(_controller);
      break;
    case StateCardKind::failed:
      // A failed state may come without a stored failure; the card needs one, so offline stands
      // in.
      card = new FailedCard(_controller.lastFailure().value_or(ConnectFailure::offline), _services);
      break;
  }
  // The old card remains in the layout until its deferred deletion, but a hidden widget takes no
  // room there.
  _card = card;
  _cardBox->layout()->addWidget(card);
}

void SessionView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const int area = areaFor(event->size().height());
  // Heights that lead to the same area need no work: from 650 upwards the area stays at 360.
  if (area == _area && _areaBox->width() == area) return;
  _area = area;
  _areaBox->setFixedSize(_area, static_cast<int>(std::round(_area * 0.87)));
  _placeGlobe();
}

bool SessionView::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed and still goes on to the base class and the box.
  if (watched == _areaBox && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    _placeGlobe();
  return QScrollArea::eventFilter(watched, event);
}

void SessionView::_placeGlobe() {
  // The event filter is installed before these two widgets are made, so an early event can arrive
  // without them.
  if (!_globe || !_mascot) return;
  // For an area of 300 with the box at 0, 0: the dial is 261 wide and starts at x 20, half of the
  // 39 left over, rounded. The mascot's side is 78, its right edge 288 and its bottom 267, so it
  // sits at 210, 189 and hangs slightly below the dial.
  const QRect box = _areaBox->geometry();
  const double a = _area;
  const double dial = 0.87 * a;
  _globe->setDialSize(dial);
  _globe->move(box.x() + static_cast<int>(std::round((a - dial) / 2)), box.y());
  const int side = static_cast<int>(std::round(0.26 * a));
  const int right = box.x() + static_cast<int>(std::round(a - 0.04 * a));
  const int bottom = box.y() + static_cast<int>(std::round(dial + 0.02 * a));
  _mascot->setGeometry(right - side, bottom - side, side, side);
  _mascot->raise();
}

}  // namespace zelmor
