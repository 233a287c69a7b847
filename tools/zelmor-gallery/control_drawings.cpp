/*
 * Defines the sample drawings of the small controls, each with the frames it is to be shown in. A
 * drawing's builder turns frame options into a widget, and an optional second step acts on the
 * built view, here to hold it pressed. The two share nothing but the widget, so the builder leaves
 * the pressed flag on it as a property for the second step to read. The list is built once and
 * holds only functions and keys; widgets come into being when a builder is called.
 */
#include "tools/zelmor-gallery/control_drawings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/choice_badge.h"
#include "ui/widgets/circle_icon_button.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/picked_check.h"
#include "ui/widgets/pop_in.h"
#include "ui/widgets/press_scale.h"
#include "ui/widgets/readable_column.h"
#include "ui/widgets/screen_background.h"

namespace zelmor::gallery {

namespace {

using Keys = QMap<QString, QString>;

// A composite view for the wrappers to move: a card with a badge and two lines of text, made of
// child widgets as a real row is.
class SampleCard : public QWidget {
public:
  // The labels and the badge are made without a parent; adding them to the layout hands them to
  // this card, which then deletes them.
  explicit SampleCard(QWidget* parent = nullptr) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 18, 12);
    row->setSpacing(12);
    row->addWidget(new ChoiceBadge(QStringLiteral("public"), &Palette::accent));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Amsterdam"));
    QFont titleFont(Fonts::textFamily());
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(QStringLiteral("Netherlands · 24 ms"));
    QFont subtitleFont(Fonts::textFamily());
    subtitleFont.setPixelSize(12);
    subtitle->setFont(subtitleFont);
    // Starts from the label's own palette and changes just the text colour, so the other roles
    // stay as they were.
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, Palette::textSecondary());
    subtitle->setPalette(secondary);
    lines->addWidget(title);
    lines->addWidget(subtitle);
    row->addLayout(lines, 1);
    // The wrappers below give their view the same 260 by 72, so the card fills them exactly.
    resize(260, 72);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::dark() ? Palette::edge() : Palette::hairline(), 1));
    painter.setBrush(Palette::white());
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline whole and
    // inside the widget: at 260 wide it runs from 0.5 to 259.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

// The readable column inside a thin outline of its own width, so the sheet shows both.
class Outlined : public QWidget {
public:
  explicit Outlined(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    // The margin of one pixel leaves room for the dashed line, which the content would otherwise
    // cover.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Palette::textTertiary(), 1, Qt::DashLine));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

// A block that shows how wide the readable column lets its child be.
class WidthProbe : public QWidget {
public:
  // Asks for far more width than the sample frames offer (900 and 400), so the width it ends up
  // with is set by the column and not by its own wish.
  QSize sizeHint() const override { return QSize(2000, 96); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::elevated());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    QFont font(Fonts::textFamily());
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Palette::ink());
    // Prints the width it was really given, so the column's limit can be read off the picture.
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1 px").arg(width()));
  }
};

// Looks a colour role up by the name in the options. An unknown name is recorded as an error and
// the accent role is returned, so the builder still gets a usable role and can finish its widget.
ColorRole roleNamed(FrameOptions& options, const QString& key, const QString& fallback) {
  const QString name = options.text(key, fallback);
  for (const Palette::Role& role : Palette::roles()) {
    // Returns the role's reader and not a colour, so the widget can ask for the current colour
    // itself.
    if (name == QLatin1String(role.name)) return role.read;
  }
  options.addError(QStringLiteral("%1 is a palette role, not %2").arg(key, name));
  return &Palette::accent;
}

// Sends a left press and no release, which leaves the widget in its held state for the picture.
// The point is in the widget's own coordinates. sendEvent delivers before it returns, so the event
// can live on the stack.
void pressAtCentre(QWidget& widget, const QPoint& centre) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), widget.mapToGlobal(QPointF(centre)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
}

// The wrappers hold their drawing as the canvas's only child.
template <typename T>
T* find(QWidget& view) {
  // The view may be the wanted widget itself or something that holds it, so both are tried; the
  // result is null when neither fits, and callers must test it.
  if (auto* direct = qobject_cast<T*>(&view)) return direct;
  return view.findChild<T*>();
}

// Each entry gives a name, a builder, a step to run on the built view (empty when none is needed)
// and the frames. A frame is a label with the option keys it sets; a key it leaves out takes the
// default in the builder, so a frame with no keys shows the plain control.
QList<Drawing> makeAll() {
  QList<Drawing> drawings;

  drawings.append(Drawing{
      QStringLiteral("filled-button"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        auto button =
            std::make_unique<FilledButton>(options.text(QStringLiteral("text"), QStringLiteral("Connect")));
        button->setEnabled(options.flag(QStringLiteral("enabled"), true));
        // Only the width comes from the options; the height stays the button's own, so the narrow
        // frame shows what a long label does at 160 px.
        button->resize(static_cast<int>(options.number(QStringLiteral("width"), 320, 56, 4000)),
                       button->sizeHint().height());
        return button;
      },
      {},
      {{QStringLiteral("enabled"), {}},
       {QStringLiteral("disabled"), Keys{{QStringLiteral("enabled"), QStringLiteral("0")}}},
       {QStringLiteral("narrow, long label"),
        Keys{{QStringLiteral("width"), QStringLiteral("160")},
             {QStringLiteral("text"), QStringLiteral("Connect to the fastest server")}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("press-scale"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        // With `tap` off a null action is passed, which is the "held, no action" frame; the empty
        // lambda otherwise stands for an action without doing anything.
        const bool tap = options.flag(QStringLiteral("tap"), true);
        const double shrink = options.number(QStringLiteral("shrink"), 0.96, 0.1, 1);
        auto view = std::make_unique<PressScale>(new SampleCard, tap ? std::function<void()>([] {}) : nullptr,
                                                 shrink);
        view->setProperty("pressed", options.flag(QStringLiteral("pressed"), false));
        view->resize(260, 72);
        return view;
      },
      [](QWidget& view) {
        // Runs on the finished view, since the press needs the size set by the builder to find the
        // centre.
        if (auto* press = find<PressScale>(view); press && press->property("pressed").toBool()) {
          pressAtCentre(*press, press->rect().center());
        }
      },
      {{QStringLiteral("at rest"), {}},
       {QStringLiteral("held (0.96)"), Keys{{QStringLiteral("pressed"), QStringLiteral("1")}}},
       {QStringLiteral("held (0.85)"), Keys{{QStringLiteral("pressed"), QStringLiteral("1")},
                                            {QStringLiteral("shrink"), QStringLiteral("0.85")}}},
       {QStringLiteral("held, no action"), Keys{{QStringLiteral("pressed"), QStringLiteral("1")},
                                                {QStringLiteral("tap"), QStringLiteral("0")}}}},
  });

  // The frames are sampled more closely at the start, at 0, 0.05 and 0.1 s, and then at wider
  // steps up to 0.6 s. The builder below does not read `t`; it asks only for `delay`.
  QList<QPair<QString, Keys>> popInFrames;
  for (const char* t : {"0", "0.05", "0.1", "0.2", "0.3", "0.45", "0.6"}) {
    popInFrames.append(
        {QStringLiteral("t %1 s").arg(QLatin1String(t)), Keys{{QStringLiteral("t"), QLatin1String(t)}}});
  }
  // Sets no time at all, unlike the frames before it.
  popInFrames.append({QStringLiteral("settled"), {}});
  drawings.append(Drawing{
      QStringLiteral("pop-in"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        auto view =
            std::make_unique<PopIn>(new SampleCard, options.number(QStringLiteral("delay"), 0, 0, 60));
        view->resize(260, 72);
        return view;
      },
      {},
      popInFrames,
  });

  drawings.append(Drawing{
      QStringLiteral("readable-column"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        auto view = std::make_unique<Outlined>(new ReadableColumn(new WidthProbe));
        // The height of 98 is the probe's 96 plus the outline's margin of 1 above and 1 below.
        view->resize(static_cast<int>(options.number(QStringLiteral("width"), 900, 1, 4000)), 98);
        return view;
      },
      {},
      {{QStringLiteral("900 wide"), {}},
       {QStringLiteral("400 wide"), Keys{{QStringLiteral("width"), QStringLiteral("400")}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("circle-icon-button"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const QString icon = options.text(QStringLiteral("icon"), QStringLiteral("public"));
        auto button = std::make_unique<CircleIconButton>(icon, icon, [] {});
        button->setProperty("pressed", options.flag(QStringLiteral("pressed"), false));
        // Sized to its own hint, so the press below is aimed at a circle in its natural place.
        button->resize(button->sizeHint());
        return button;
      },
      [](QWidget& view) {
        // Aims at the centre of the circle and not of the widget, as the two need not be the same
        // point.
        if (auto* button = find<CircleIconButton>(view); button && button->property("pressed").toBool()) {
          pressAtCentre(*button, button->circleRect().center());
        }
      },
      {{QStringLiteral("public"), {}},
       {QStringLiteral("people"), Keys{{QStringLiteral("icon"), QStringLiteral("people")}}},
       {QStringLiteral("wifi_off"), Keys{{QStringLiteral("icon"), QStringLiteral("wifi_off")}}},
       {QStringLiteral("check"), Keys{{QStringLiteral("icon"), QStringLiteral("check")}}},
       {QStringLiteral("held"), Keys{{QStringLiteral("pressed"), QStringLiteral("1")}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("screen-background"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const ColorRole colour = roleNamed(options, QStringLiteral("colour"), QStringLiteral("screen"));
        // The content is an empty widget, so nothing covers the background being shown.
        auto view = std::make_unique<ScreenBackground>(new QWidget, colour);
        view->resize(static_cast<int>(options.number(QStringLiteral("width"), 360, 1, 4000)),
                     static_cast<int>(options.number(QStringLiteral("height"), 560, 1, 4000)));
        return view;
      },
      {},
      {{QStringLiteral("screen"), {}},
       {QStringLiteral("surface"), Keys{{QStringLiteral("colour"), QStringLiteral("surface")}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("choice-badge"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        const QString icon = options.text(QStringLiteral("icon"), QStringLiteral("public"));
        // No size is set on the badge here; the same holds for the picked check below.
        auto badge = std::make_unique<ChoiceBadge>(
            icon, roleNamed(options, QStringLiteral("colour"), QStringLiteral("accent")));
        return badge;
      },
      {},
      {{QStringLiteral("accent"), {}},
       {QStringLiteral("violet"), Keys{{QStringLiteral("icon"), QStringLiteral("people")},
                                       {QStringLiteral("colour"), QStringLiteral("violet")}}},
       {QStringLiteral("coral"), Keys{{QStringLiteral("icon"), QStringLiteral("wifi_off")},
                                      {QStringLiteral("colour"), QStringLiteral("coral")}}},
       {QStringLiteral("green"), Keys{{QStringLiteral("icon"), QStringLiteral("check")},
                                      {QStringLiteral("colour"), QStringLiteral("green")}}}},
  });

  drawings.append(Drawing{
      QStringLiteral("picked-check"),
      [](FrameOptions& options) -> std::unique_ptr<QWidget> {
        // The default is 28, which is why the "28" frame sets no key while the other three do.
        return std::make_unique<PickedCheck>(options.number(QStringLiteral("diameter"), 28, 1, 1000));
      },
      {},
      {{QStringLiteral("20"), Keys{{QStringLiteral("diameter"), QStringLiteral("20")}}},
       {QStringLiteral("28"), {}},
       {QStringLiteral("44"), Keys{{QStringLiteral("diameter"), QStringLiteral("44")}}},
       {QStringLiteral("96"), Keys{{QStringLiteral("diameter"), QStringLiteral("96")}}}},
  });

  return drawings;
}

}  // namespace

const QList<Drawing>& ControlDrawings::all() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls give the same list.
  static const QList<Drawing> drawings = makeAll();
  return drawings;
}

}  // namespace zelmor::gallery
