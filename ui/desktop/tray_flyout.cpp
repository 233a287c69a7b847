/*
 * Builds the tray panel once and then updates it in place. _build() lays out the header, card,
 * server rows and buttons and ends with refresh(), which rewrites the texts and has _setRows() fit
 * the rows to the controller's servers. The controller's changed signal and a language change run
 * the whole refresh; a traffic tick refreshes just the card. Painting draws the rounded panel, and
 * a resize may cut the window to the same shape, which the destructor undoes.
 */
#include "ui/desktop/tray_flyout.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "core/vpn/connection_controller.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/home/quick_server_row.h"
#include "ui/desktop/home/quick_servers.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/live_traffic.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/desktop/tray_flyout_card.h"
#include "ui/palette.h"
#include "ui/widgets/mascot.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

// The compact sliders button that leads to the settings page.
class SettingsButton : public QAbstractButton {
public:
  SettingsButton() {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Hover events repaint the button on enter and leave, which keeps the veil in paintEvent() in
    // step with underMouse().
    setAttribute(Qt::WA_Hover);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      QColor veil = Palette::ink();
      veil.setAlphaF(0.06f);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 6, 6);
      painter.fillPath(shape, veil);
    }
    MaterialIcon::paint(painter, QStringLiteral("tune"), QRectF(5, 5, 18, 18), Palette::textSecondary());
  }
};

class Divider : public QWidget {
public:
  Divider() { setFixedHeight(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline()); }
};

QPainterPath panelShape(const QRectF& box) {
  QPainterPath shape;
  shape.addRoundedRect(box, TrayFlyout::radius, TrayFlyout::radius);
  return shape;
}

}  // namespace

// Takes the controller and the traffic from the parent's scope. Both are held by reference, so
// they must outlive the flyout.
TrayFlyout::TrayFlyout(QWidget* parent)
    : QWidget(parent),
      _controller(DesktopScope::of(parent).controller()),
      _traffic(DesktopScope::of(parent).traffic()) {
  _build();
}

TrayFlyout::TrayFlyout(ConnectionController& controller, LiveTraffic& traffic, QWidget* parent)
    : QWidget(parent), _controller(controller), _traffic(traffic) {
  _build();
}

// _maskedWindow is a QPointer and turns null if the window is destroyed first.
TrayFlyout::~TrayFlyout() {
  // The window's other forms are square.
  if (_maskedWindow) _maskedWindow->clearMask();
}

void TrayFlyout::_build() {
  setObjectName(QStringLiteral("trayFlyout"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  auto* mascot = new Mascot(MascotMood::happy, false, this);
  mascot->setFixedSize(26, 26);
  header->addWidget(mascot);
  header->addSpacing(8);
  _name = new StyledText(QStringLiteral("Zelmor"), [] {
    TextStyle style = DS::section();
    style.size = 15;
    return style;
  });
  _name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(_name);
  header->addStretch();
  auto* settings = new SettingsButton;
  _settings = settings;
  // The lambda captures nothing, so it needs nothing of the flyout once showApp() has run.
  connect(settings, &QAbstractButton::clicked, this, [] {
    DesktopWindow::instance().showApp();
    DesktopNav::go(DesktopPage::settings);
  });
  header->addWidget(settings);
  layout->addLayout(header);

  layout->addSpacing(8);
  _card = new TrayFlyoutCard(_controller, _traffic);
  layout->addWidget(_card);
  layout->addSpacing(4);
  _selectedSlot = new QVBoxLayout;
  _selectedSlot->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(_selectedSlot);
  layout->addSpacing(6);
  _quick = new StyledText({}, [] { return DS::captionStrong(); });
  layout->addWidget(_quick);
  layout->addSpacing(2);
  _pickList = new QVBoxLayout;
  _pickList->setContentsMargins(0, 0, 0, 0);
  _pickList->setSpacing(0);
  layout->addLayout(_pickList);
  // Spare height collects here, which keeps the divider and the buttons at the bottom however few
  // rows there are.
  layout->addStretch(1);
  layout->addWidget(new Divider);
  layout->addSpacing(10);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  _open = new DButton({});
  _quit = new DButton({});
  buttons->addWidget(_open);
  buttons->addStretch();
  buttons->addWidget(_quit);
  layout->addLayout(buttons);

  connect(&_controller, &ConnectionController::changed, this, [this] { refresh(); });
  // The tick moves the session time: only the card changes with it.
  connect(&_traffic, &LiveTraffic::changed, _card, [this] { _card->refresh(); });
  // Comes last, because refresh() uses the card, label and buttons made above without null checks.
  refresh();
}

// Sets the button options again as a whole, since their labels come from L10n and a language
// change ends up here too.
void TrayFlyout::refresh() {
  _card->refresh();
  _quick->setText(L10n::desktopTrayQuick());
  _open->setOptions(DButton::Options{L10n::desktopTrayOpen(), [] { DesktopWindow::instance().showApp(); },
                                     std::nullopt, std::nullopt, DButtonKind::primary, 34, false, 13});
  _quit->setOptions(DButton::Options{L10n::desktopTrayQuit(), [] { spawn(DesktopWindow::instance().quit()); },
                                     QStringLiteral("power_settings_new"), std::nullopt, DButtonKind::plain,
                                     34, false, 13});
  _setRows();
}

// Fits the existing row widgets to the new list instead of rebuilding them. For the rows selected,
// fastest, A, B, C, D it shows selected on top and A, B, C as picks; D is over maxPicks. A fastest
// row in first place is still shown as the selected one.
void TrayFlyout::_setRows() {
  std::vector<QuickRow> rows = quickServers(_controller);
  // The first row is the selected one; the picks are the rest but the fastest row.
  std::optional<QuickRow> first;
  std::vector<QuickRow> picks;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0) {
      first = rows[i];
    } else if (rows[i].kind != QuickKind::fastest && picks.size() < static_cast<std::size_t>(maxPicks)) {
      picks.push_back(rows[i]);
    }
  }
  if (!first && _selected) {
    // Hidden at once, because deleteLater() waits for the event loop and the row would stay
    // visible until then. The delay also lets a row's own handler finish if that is what set off
    // this refresh.
    _selected->hide();
    _selected->deleteLater();
    _selected = nullptr;
  } else if (first && _selected) {
    if (!(_selected->row() == *first))
      _selected->setRow(*first);
    else
      _selected->refresh();
  } else if (first) {
    _selected = new QuickServerRow(*first, _controller, true);
    _selectedSlot->addWidget(_selected);
  }
  // Surplus widgets leave from the back, so _picks[i] still stands for picks[i] in the loop below.
  while (_picks.size() > picks.size()) {
    _picks.back()->hide();
    _picks.back()->deleteLater();
    _picks.pop_back();
  }
  for (std::size_t i = 0; i < picks.size(); ++i) {
    if (i < _picks.size()) {
      if (!(_picks[i]->row() == picks[i]))
        _picks[i]->setRow(picks[i]);
      else
        _picks[i]->refresh();
      continue;
    }
    // Reached only past the existing widgets, so appending to both the layout and _picks keeps
    // them in the same order.
    auto* row = new QuickServerRow(picks[i], _controller, true);
    _pickList->addWidget(row);
    _picks.push_back(row);
  }
}

void TrayFlyout::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, the one-pixel outline falls on whole pixels and is not clipped at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = Palette::white();
  // With a backdrop behind the window the panel lets it show through.
  if (DesktopWindow::instance().backdrop()) fill.setAlphaF(0.92f);
  painter.fillPath(panelShape(box), fill);
  painter.setPen(QPen(Palette::hairline(), 1));
  painter.drawPath(panelShape(box));
}

void TrayFlyout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _mask();
}

void TrayFlyout::_mask() {
  // Without a compositor a window cannot have see-through corners: the window itself is cut.
  // Only the app's own window under X is cut; other platforms (offscreen) take no masks.
  QWidget* top = window();
  if (top != DesktopWindow::instance().window() || DesktopWindow::instance().backdrop() ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    return;
  // The mask is in the window's coordinates, not the flyout's.
  const QPoint origin = mapTo(top, QPoint(0, 0));
  const QPainterPath shape = panelShape(QRectF(QRect(origin, size())));
  // A mask is all or nothing for each pixel, so the curve is rounded to whole points.
  top->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  // Noted so that the destructor clears only a mask that was set here.
  _maskedWindow = top;
}

void TrayFlyout::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
