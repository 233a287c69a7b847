/*
 * Builds the screen's widgets once, then lays out and labels them again whenever the updater, the
 * theme or the language changes. All three signals lead to refresh, which reads the updater's
 * state, offer and progress afresh, decides which optional rows show and calls restyle for the
 * fixed texts. The static helpers turn state, progress and offer into a label, an enabled flag and
 * a link without touching the widgets. Presses go the other way: the main button runs the caller's
 * callback, and the link opens the address the last refresh stored.
 */
#include "ui/update_required_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/update/app_update.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "l10n/language_notifier.h"
#include "ui/app_theme.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/theme_notifier.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/mascot.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/text_button.h"

namespace zelmor {

namespace {

constexpr int mascotSide = 96;
constexpr int buttonHeight = 50;

// Rich text is required because setText passes the line height as markup. The label stays blank
// until refresh fills it.
QLabel* makeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// The text centred at the size, weight and line height given; markup in it stays text.
void setText(QLabel* label, const QString& text, int size, int weight, double lineHeight,
             const QColor& colour) {
  QFont font(Fonts::textFamily());
  font.setPixelSize(size);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  // The label keeps the concrete colour set here, so a theme change shows only once this runs
  // again.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  // The text is substituted last, so a percent sign and digit inside it are not taken for a
  // placeholder. A line height of 1.25 becomes 125%.
  label->setText(QStringLiteral("<div align=\"center\" style=\"line-height:%1%\">%2</div>")
                     .arg(qRound(lineHeight * 100))
                     .arg(text.toHtmlEscaped()));
}

bool isWebAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // The host check refuses an address that has the right scheme but names no server.
  return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

}  // namespace

UpdateRequiredScreen::UpdateRequiredScreen(std::function<void()> onUpdate, QWidget* titleBar, QWidget* parent)
    : QWidget(parent), _onUpdate(std::move(onUpdate)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Adding the bar to the layout makes this screen its parent and owner; with null the column area
  // starts at the top.
  if (titleBar) outer->addWidget(titleBar);

  auto* area = new QHBoxLayout;
  area->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(columnWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(columnMargin, columnMargin, columnMargin, columnMargin);
  _column->setSpacing(0);
  // The column takes the width up to its limit; the rest is split evenly on either side.
  area->addStretch(1);
  // Stretch 1000 against 1 gives the column nearly all the width until its maximum stops it: of
  // 800 pixels it gets 420 and each side 190.
  area->addWidget(column, 1000, Qt::AlignVCenter);
  area->addStretch(1);
  outer->addLayout(area, 1);

  _mascot = new Mascot(MascotMood::worried, true, column);
  _mascot->setFixedSize(mascotSide, mascotSide);
  _title = makeLabel(column);
  _text = makeLabel(column);
  _version = makeLabel(column);
  _bar = new ProgressBar(column);
  _button = new FilledButton(QString(), column);
  _button->setMinimumHeight(buttonHeight);
  _failure = makeLabel(column);
  _site = new TextButton(QString(), column);

  _column->addWidget(_mascot, 0, Qt::AlignHCenter);
  _column->addSpacing(18);
  _column->addWidget(_title);
  _column->addSpacing(10);
  _column->addWidget(_text);
  // The five items added so far (mascot, gap, title, gap, text) stay for good; refresh lays out
  // the rest from index 5. It touches the widgets created above, so it must come after them.
  refresh();

  connect(_button, &QAbstractButton::clicked, this, [this] {
    if (_onUpdate && _button->isEnabled()) _onUpdate();
  });
  // The address is read at the click, not captured here, so the link follows the latest offer.
  connect(_site, &QAbstractButton::clicked, this, [this] {
    if (_siteUrl) QDesktopServices::openUrl(*_siteUrl);
  });
  connect(&AppUpdate::changed(), &ChangeCounter::valueChanged, this, [this] { refresh(); });
  connect(&AppTheme::isDark(), &ThemeNotifier::valueChanged, this, [this] { refresh(); });
  connect(&AppLanguage::notifier(), &LanguageNotifier::valueChanged, this, [this] { refresh(); });
}

int UpdateRequiredScreen::percent(double progress) {
  // NaN passes through std::clamp, and converting it to int is undefined, so it is caught first.
  if (std::isnan(progress)) return 0;
  // 0.125 gives 12.5 + 0.5, floored to 13; values outside 0..1 end at 0 or 100.
  return static_cast<int>(std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 0.5));
}

QString UpdateRequiredScreen::buttonLabel(UpdateState state, double progress) {
  switch (state) {
    case UpdateState::downloading:
      return L10n::updateDownloading(percent(progress));
    case UpdateState::installing:
      return L10n::updateInstalling();
    case UpdateState::ready:
      return L10n::updateRestart();
    case UpdateState::none:
    case UpdateState::available:
    case UpdateState::failed:
      break;
  }
  return L10n::updateButton();
}

// A failed update leaves the button enabled, so the action can be tried again.
bool UpdateRequiredScreen::buttonEnabled(UpdateState state) {
  return state != UpdateState::downloading && state != UpdateState::installing;
}

std::optional<QUrl> UpdateRequiredScreen::siteUrl(const std::optional<UpdateInfo>& offer) {
  if (!offer) return std::nullopt;
  for (const std::optional<QString>& candidate : {offer->page, offer->url}) {
    if (candidate && isWebAddress(*candidate)) return QUrl(*candidate, QUrl::StrictMode);
  }
  return std::nullopt;
}

void UpdateRequiredScreen::refresh() {
  const UpdateState state = AppUpdate::state();
  const std::optional<UpdateInfo> offer = AppUpdate::info();
  const bool hasVersion = offer && !offer->latestVersion.isEmpty();
  const bool busy = state == UpdateState::downloading || state == UpdateState::installing;
  _siteUrl = siteUrl(offer);

  // The rows after the text come and go with the state: laid out again in their order.
  while (_column->count() > 5)
    delete _column->takeAt(5);  // a widget's item goes; the widget stays, owned by the column
  // With a version known and a download running, the rows become gap 8, version, gap 22, bar, gap
  // 12, button.
  if (hasVersion) {
    _column->addSpacing(8);
    _column->addWidget(_version);
  }
  _column->addSpacing(22);
  if (busy) {
    _column->addWidget(_bar);
    _column->addSpacing(12);
  }
  _column->addWidget(_button);
  if (state == UpdateState::failed) {
    _column->addSpacing(10);
    _column->addWidget(_failure);
  }
  if (_siteUrl) {
    _column->addSpacing(6);
    _column->addWidget(_site, 0, Qt::AlignHCenter);
  }
  // Taking a widget out of the layout does not hide it: without these calls a dropped row would
  // stay visible at its old place.
  _version->setVisible(hasVersion);
  _bar->setVisible(busy);
  _failure->setVisible(state == UpdateState::failed);
  _site->setVisible(_siteUrl.has_value());

  _bar->setValue(state == UpdateState::installing ? std::nullopt
                                                  : std::optional<double>(AppUpdate::progress()));
  _button->setText(buttonLabel(state, AppUpdate::progress()));
  _button->setEnabled(buttonEnabled(state));
  _site->setText(L10n::updateSite());
  // The link's width depends on its text, so the layout is told to ask for its size again.
  _site->updateGeometry();
  restyle();
  // The offer may be empty, and only this check makes reading its version valid.
  if (hasVersion)
    setText(_version, L10n::updateAvailable(offer->latestVersion), 13, 600, 1.2, Palette::accent());
  update();
}

void UpdateRequiredScreen::restyle() {
  setText(_title, L10n::updateRequiredTitle(), 22, 700, 1.25, Palette::ink());
  setText(_text, L10n::updateRequiredText(), 14, 400, 1.45, Palette::textSecondary());
  setText(_failure, L10n::updateFailed(), 13, 400, 1.2, Palette::coralText());
}

void UpdateRequiredScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::screen());
}

}  // namespace zelmor
