/*
 * Shows a live connection from two sources that are refreshed apart. `refresh` sets the texts, the
 * exit address and the chart colours, and also runs when the exit lookup reports a change; `tick`
 * reads the rates and their histories from the sampler. The card doesn't subscribe to the sampler
 * or the controller, so its owner has to call these methods to keep it current. Both use widgets
 * that `_speed` creates, so they run only after the layout is built.
 */
#include "ui/desktop/home/protected_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/l10n.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/home/home_state.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/format_rate.h"
#include "ui/desktop/kit/sparkline.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/desktop/live_exit.h"
#include "ui/desktop/live_traffic.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

class Divider : public QWidget {
public:
  Divider() { setFixedHeight(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline()); }
};

class Arrow : public QWidget {
public:
  // Only the icon's name is kept; the accent is read at each paint, so a repaint picks up a new
  // palette.
  explicit Arrow(QString icon) : _icon(std::move(icon)) { setFixedSize(18, 18); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MaterialIcon::paint(painter, _icon, QRectF(rect()), Palette::accent());
  }

private:
  QString _icon;
};

// A rate on one line, at the start, made smaller when the room is short rather than cut.
class FitText : public StyledText {
public:
  FitText() : StyledText({}, &FitText::style) {}

  static TextStyle style() {
    TextStyle style = DS::body();
    style.size = 15;
    return style;
  }

  // With no minimum width, the layout may make the text narrower than its natural size, which is
  // what leads to the shrinking below.
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    const TextStyle look = style();
    QFont font = look.font();
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text());
    // The size shrinks in proportion to the room: at size 15, a text 120 wide in a width of 90
    // gets 15 * 90 / 120 = 11.25, floored to 11. The result stops at 8 pixels, so in very little
    // room the text can still be too wide. An empty text measures 0 and keeps its full size.
    if (natural > width() && natural > 0)
      font.setPixelSize(std::max(8, static_cast<int>(std::floor(look.size * width() / natural))));
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(*look.color);
    painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeading, text());
  }
};

// Copies the sampler's fixed array into the vector the chart takes, so the chart doesn't refer to
// the sampler's storage.
std::vector<double> values(const std::array<double, LiveTraffic::historyLength>& history) {
  return std::vector<double>(history.begin(), history.end());
}

}  // namespace

ProtectedCard::ProtectedCard(const ConnectionController& controller, const LiveTraffic& traffic,
                             QWidget* parent)
    : StateCard(parent), _controller(controller), _traffic(traffic) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(new TintIcon(
      QStringLiteral("verified_user"), [] { return statusGreen(); }, 26));
  _hidden = new StyledText({}, [] {
    TextStyle style = DS::body();
    style.weight = 600;
    style.color = Palette::greenText();
    return style;
  });
  top->addWidget(_hidden, 1);
  _address = new StyledText({}, [] { return TextStyle{14, 400, 1.45, Palette::textSecondary()}; });
  // The address keeps its full width and the text before it, with the stretch, takes the rest.
  _address->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  top->addWidget(_address);
  column->addLayout(top);
  column->addWidget(new Divider);
  auto* speeds = new QHBoxLayout;
  speeds->setSpacing(16);
  // The call fills in `_down` as well as returning the widget; until then its pointers are null.
  speeds->addWidget(_speed(_down, QStringLiteral("arrow_downward")), 1);
  speeds->addWidget(_speed(_up, QStringLiteral("arrow_upward")), 1);
  column->addLayout(speeds);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 14, 16, 14)));
  // The exit lookup answers without a notification of the controller.
  connect(&LiveExit::notifier(), &LiveExit::changed, this, [this] { refresh(); });
  // The texts and the rates start empty, so both updates run once here rather than waiting for the
  // first notification.
  refresh();
  tick();
}

// Builds one half of the speed line and stores its changing parts in `speed`. The half owns the
// widgets through its layout; `speed` only points to them.
QWidget* ProtectedCard::_speed(Speed& speed, const QString& arrow) {
  auto* half = new QWidget;
  auto* line = new QHBoxLayout(half);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(new Arrow(arrow));
  speed.rate = new FitText;
  // The rate gets what the fixed parts leave: arrow 18, chart 64 and two gaps of 8 take 98, so a
  // half 180 wide leaves 82.
  line->addWidget(speed.rate, 1);
  speed.chart = new Sparkline({}, Palette::accentLight());
  speed.chart->setFixedSize(64, 24);
  line->addWidget(speed.chart);
  return half;
}

void ProtectedCard::refresh() {
  // The charts hold a colour value rather than a function, so it has to be set again after a
  // palette change.
  _down.chart->setColor(Palette::accentLight());
  _up.chart->setColor(Palette::accentLight());
  _hidden->setText(L10n::vPNIpHidden());
  // Asked for again on each refresh, as the exit lookup can answer after the card is already up.
  _address->setText(homeExitIp(_controller));
}

void ProtectedCard::tick() {
  _down.rate->setText(formatRate(_traffic.down()));
  _up.rate->setText(formatRate(_traffic.up()));
  // The whole history is handed over each time, so a missed tick leaves no gap for the card to
  // make up.
  _down.chart->setValues(values(_traffic.downHistory()));
  _up.chart->setValues(values(_traffic.upHistory()));
}

QString ProtectedCard::address() const {
  return _address->text();
}

QString ProtectedCard::downText() const {
  return _down.rate->text();
}

QString ProtectedCard::upText() const {
  return _up.rate->text();
}

}  // namespace zelmor
