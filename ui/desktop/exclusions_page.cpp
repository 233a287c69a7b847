/*
 * Shows the split-tunnelling settings as a status card over two columns, a list of sets and the
 * detail of the selected one. The page does not patch its widgets: a store change, a new pane, a
 * language change or the arrival of the running programs calls rebuild(), which replaces
 * everything below the header. Controls write to the store, and the store's change signal brings
 * the new state back. A pane method adds its header to the detail's layout and collects its rows
 * in _itemRows, which _detail() then places. The selected pane and the running programs outlive a
 * rebuild.
 */
#include "ui/desktop/exclusions_page.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "core/runtime/tasks.h"
#include "core/split/split_tunneling.h"
#include "l10n/l10n.h"
#include "ui/desktop/exclusions/add_app_dialog.h"
#include "ui/desktop/exclusions/add_site_dialog.h"
#include "ui/desktop/exclusions/exclusion_item_row.h"
#include "ui/desktop/exclusions/exclusion_list_row.h"
#include "ui/desktop/exclusions/running_programs.h"
#include "ui/desktop/exclusions/split_mode_radio.h"
#include "ui/desktop/exclusions/split_texts.h"
#include "ui/desktop/exclusions/tinted_tile.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr int pagePadding = 24;

// A list heading: upper-cased small strong caption with a little letter spacing.
class Heading : public QWidget {
public:
  // The text is upper-cased once here, so the accessible name and the painted text are the same
  // string.
  Heading(const QString& text, QWidget* parent) : QWidget(parent), _text(text.toUpper()) {
    setFixedHeight(22);
    setAccessibleName(_text);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TextStyle style = DS::captionStrong();
    QFont font = style.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    painter.setFont(font);
    painter.setPen(style.color.value_or(Palette::textSecondary()));
    // The metrics use the font with the spacing already set. Measured without it, a long heading
    // would be elided too late and cut at the edge.
    painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeading,
                     QFontMetricsF(font).elidedText(_text, Qt::ElideRight, width()));
  }

private:
  QString _text;
};

// The split country's name in a small pill.
class Pill : public QWidget {
public:
  Pill(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setAccessibleName(text);
    // Ten pixels on each side of the text, rounded up: a text 30.4 wide gives 50.4, so a pill of
    // 51. The width is fixed here, so a different text needs a new pill.
    const qreal width = QFontMetricsF(font()).horizontalAdvance(_text) + 20;
    setFixedSize(static_cast<int>(std::ceil(width)), 22);
  }

  // Hides QWidget::font() within this class, so the constructor's measuring and the painting use
  // the same font. Changing one without the other would make the text miss its pill.
  QFont font() const { return DesktopTheme::textFont(11, 600); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::raised());
    painter.drawRoundedRect(QRectF(rect()), 11, 11);
    painter.setFont(font());
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, _text);
  }

private:
  QString _text;
};

// The 18-pixel delete button of a site row.
class DeleteButton : public QAbstractButton {
public:
  DeleteButton(std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("deleteSite"));
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The action can lead to a rebuild that discards this very button while its click is still
    // being delivered, which is why rebuild() deletes the old body later and not at once.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 18-pixel icon sits 4 pixels in from each edge of the 26-pixel button, which leaves a
    // larger area to click than the icon itself.
    MaterialIcon::paint(painter, QStringLiteral("delete_outline"), QRectF(4, 4, 18, 18),
                        underMouse() ? Palette::coralText() : Palette::textTertiary());
  }
};

// The hairline under a pane's header.
class Divider : public QWidget {
public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline()); }
};

// The colour is copied into the label's palette here, unlike the colours passed as functions
// elsewhere on the page, so the label keeps it until the next rebuild.
QLabel* wrapped(const QString& text, int pixelSize, QColor colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAccessibleName(text);
  label->setWordWrap(true);
  label->setFont(DesktopTheme::textFont(pixelSize, 400));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content takes the width of the viewport, so its rows elide or wrap instead of running out
  // to the side, where no bar could reach them. It also fills the height, which gives the stretch
  // at the end of a column its effect.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The wheel scrolls; no bar of the system's look sits beside the cards.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // The scroll area takes ownership of the content here, so callers may build it without a parent.
  // Its layout has to be set before this call.
  scroll->setWidget(content);
  return scroll;
}

QColor splitGreen() {
  return Palette::green();
}

}  // namespace

// The page is built at once without knowing the running programs, so no row has the running badge
// at first. The reading started at the end brings the names later and rebuilds. The header stays
// outside the replaced body and gets its title as a function.
ExclusionsPage::ExclusionsPage(QWidget* parent, const QString& procFolder) : QWidget(parent) {
  setObjectName(QStringLiteral("exclusionsPage"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  _column->setSpacing(14);
  _column->addWidget(new PageHeader([] { return L10n::desktopNavExclusions(); }, this));
  connect(&SplitTunneling::changed(), &ChangeCounter::valueChanged, this, &ExclusionsPage::rebuild);
  rebuild();
  spawn(_readRunning(procFolder));
}

QCoro::Task<> ExclusionsPage::_readRunning(QString procFolder) {
  // The page may be destroyed while the worker reads, so after the wait the members are reached
  // through this pointer and only once it is known to be set.
  const QPointer<ExclusionsPage> self(this);
  const QSet<QString> names = co_await runningPrograms(std::move(procFolder));
  if (!self) co_return;
  QSet<QString> lower;
  for (const QString& name : names)
    lower.insert(name.toLower());
  self->_running = std::move(lower);
  self->rebuild();
}

// Rebuilds even when the pane is the one already shown. A preset's id is not checked here:
// _presetPane() deals with one that is not found.
void ExclusionsPage::setPane(const ExclusionPane& pane) {
  _pane = pane;
  rebuild();
}

QList<SplitModeRadio*> ExclusionsPage::modeRadios() const {
  // The search covers the current body only. An old body that still waits for its deletion is not
  // in it, so its radios are not returned.
  return _body ? _body->findChildren<SplitModeRadio*>() : QList<SplitModeRadio*>{};
}

QString ExclusionsPage::statusTitle() const {
  return _statusTitle ? _statusTitle->text() : QString();
}

QString ExclusionsPage::statusSubtitle() const {
  return _statusSubtitle ? _statusSubtitle->text() : QString();
}

qreal ExclusionsPage::columnsOpacity() const {
  // The effect exists only while splitting is off, so a page without one counts as fully opaque.
  const auto* effect = _columns ? qobject_cast<QGraphicsOpacityEffect*>(_columns->graphicsEffect()) : nullptr;
  return effect ? effect->opacity() : 1.0;
}

void ExclusionsPage::rebuild() {
  if (_body) {
    // The control whose click changed the store may be running: it leaves at the next turn.
    _body->hide();
    _column->removeWidget(_body);
    _body->deleteLater();
  }
  // These lists and the button pointer refer to widgets of the old body, so they are emptied
  // before new ones are made. Left filled, the rows of the last build would be laid out again
  // among the new ones.
  _countryRows.clear();
  _moreRows.clear();
  _itemRows.clear();
  _addButton = nullptr;
  _emptyText.clear();

  _body = new QWidget(this);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(16);
  body->addWidget(_statusCard(_body));

  _columns = new QWidget(_body);
  auto* columns = new QHBoxLayout(_columns);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(16);
  // The stretches 9 and 11 share the width as 45 to 55 per cent: 1000 pixels without the gap
  // become 450 and 550, unless a column's minimum size asks for more.
  columns->addWidget(_list(_columns), 9);
  columns->addWidget(_detail(_columns), 11);
  // Off, the columns are dimmed but not disabled, so sets, sites and apps can still be changed
  // before splitting is switched on. The widget owns the effect, and a rebuild with splitting on
  // simply sets none.
  if (!SplitTunneling::enabled()) {
    auto* effect = new QGraphicsOpacityEffect(_columns);
    effect->setOpacity(dimmedOpacity);
    _columns->setGraphicsEffect(effect);
  }
  body->addWidget(_columns, 1);
  _column->addWidget(_body, 1);
  // Sent last, so a listener finds the new rows, titles and button in place.
  emit rebuilt();
}

QWidget* ExclusionsPage::_statusCard(QWidget* parent) {
  // Read once, so icon, texts and switch of one card agree. The icon's colour function captures
  // this value and not the store's, which is enough because a store change builds a new card.
  const bool on = SplitTunneling::enabled();
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(new TintIcon(
                     QStringLiteral("call_split"),
                     [on] { return on ? splitGreen() : Palette::textTertiary(); }, 34, content),
                 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  _statusTitle = new StyledText(on ? L10n::desktopSplitOn() : L10n::desktopSplitOff(), DS::section, content);
  _statusSubtitle =
      new StyledText(on ? L10n::desktopSplitSummary(SplitTunneling::setsOn(), SplitTunneling::sitesCount(),
                                                    SplitTunneling::appsOn())
                        : L10n::desktopSplitOffHint(),
                     DS::caption, content);
  texts->addWidget(_statusTitle);
  texts->addWidget(_statusSubtitle);
  row->addLayout(texts, 1);
  auto* radios = new QVBoxLayout;
  radios->setSpacing(2);
  // The radios get no current mode from here: each asks the store when it paints.
  radios->addWidget(new SplitModeRadio(SplitMode::except, L10n::desktopSplitModeExcept(), content));
  radios->addWidget(new SplitModeRadio(SplitMode::only, L10n::desktopSplitModeOnly(), content));
  row->addLayout(radios);
  row->addSpacing(8);
  _statusSwitch = new DSwitch(
      on, [](bool value) { SplitTunneling::setEnabled(value); }, {}, content);
  _statusSwitch->setObjectName(QStringLiteral("splitSwitch"));
  row->addWidget(_statusSwitch, 0, Qt::AlignVCenter);
  return new DCard(content, QMargins(18, 14, 18, 14), {}, {}, parent);
}

// Fills _countryRows and _moreRows and puts each group in a card of its own. The heading follows
// the split mode: the sets go directly in the except mode and through the VPN in the other.
QWidget* ExclusionsPage::_list(QWidget* parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 4, 0);
  column->setSpacing(8);

  auto* heading = new QHBoxLayout;
  heading->addWidget(new Heading(SplitTunneling::mode() == SplitMode::except ? L10n::desktopSplitDirect()
                                                                             : L10n::desktopSplitViaVpn(),
                                 content),
                     1);
  _countryPill = split_texts::countryTitle();
  heading->addWidget(new Pill(_countryPill, content));
  column->addLayout(heading);

  // The rows are made without a parent and get one here. Order in the given list is order on the
  // screen.
  const auto card = [&](const QList<ExclusionListRow*>& rows) {
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (ExclusionListRow* row : rows) {
      row->setParent(inner);
      list->addWidget(row);
    }
    column->addWidget(new DCard(inner, QMargins(6, 6, 6, 6), {}, {}, content));
  };

  // Asked once for the whole loop. The switch shows whether the preset's id is in this list, while
  // the count beside it comes from the single services, so the two are worked out separately.
  const QStringList effective = SplitTunneling::effectivePresets(SplitTunneling::mode());
  for (const SplitPreset& preset : SplitTunneling::countryPresets()) {
    const ExclusionPane pane = ExclusionPane::preset(preset.id);
    ExclusionListRow::Options options;
    options.icon = split_texts::presetIcon(preset.icon);
    options.title = split_texts::presetTitle(preset);
    options.count = split_texts::presetCount(preset);
    options.selected = _pane == pane;
    // The pane is captured by value because the callback outlives this turn of the loop. The
    // switch's callback below holds its own copy of the preset for the same reason.
    options.onTap = [this, pane] { setPane(pane); };
    options.trailing = new DSwitch(effective.contains(preset.id),
                                   [preset](bool value) { SplitTunneling::togglePreset(preset, value); });
    _countryRows.append(new ExclusionListRow(options));
  }
  // Without presets for the country the card is left out, since an empty one would still show its
  // padding.
  if (!_countryRows.isEmpty()) card(_countryRows);

  column->addSpacing(6);
  column->addWidget(new Heading(L10n::desktopSplitMore(), content));
  // Adds a row that only opens a pane. It has no trailing control, so it ends in a chevron. The
  // rows are collected first and put in one card after the last call.
  const auto more = [this](const QString& icon, const QString& title, const QString& count,
                           ExclusionPane pane) {
    ExclusionListRow::Options options;
    options.icon = icon;
    options.title = title;
    options.count = count;
    options.selected = _pane == pane;
    options.onTap = [this, pane] { setPane(pane); };
    _moreRows.append(new ExclusionListRow(options));
  };
  more(QStringLiteral("wifi"), L10n::desktopSplitAnyCountry(), split_texts::universalCount(),
       ExclusionPane::universal());
  more(QStringLiteral("public"), L10n::desktopSplitOwnSites(), QString::number(SplitTunneling::sitesCount()),
       ExclusionPane::sites());
  more(QStringLiteral("smartphone"), L10n::desktopSplitApps(), QString::number(SplitTunneling::appsOn()),
       ExclusionPane::apps());
  card(_moreRows);
  column->addStretch(1);
  return scrolling(content, parent);
}

// Also records the title in _paneTitle, so a pane that makes no header leaves it empty. The caller
// has to add the returned header to the detail's layout. The action may be null, and otherwise
// moves under the header.
QWidget* ExclusionsPage::_paneHeader(const QString& icon, const QString& title, const QString& subtitle,
                                     QWidget* action, QWidget* parent) {
  _paneTitle = title;
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(18, 16, 18, 14);
  row->setSpacing(14);
  row->addWidget(new TintedTile(44, icon, {}, header));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new StyledText(
      title,
      [] {
        return TextStyle{20, 700, 1.3, Palette::ink()};
      },
      header));
  texts->addWidget(new StyledText(subtitle, DS::caption, header));
  row->addLayout(texts, 1);
  if (action) {
    action->setParent(header);
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  return header;
}

QWidget* ExclusionsPage::_detail(QWidget* parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* rowsContent = new QWidget;
  auto* rows = new QVBoxLayout(rowsContent);
  rows->setContentsMargins(14, 8, 14, 14);
  rows->setSpacing(2);
  // Cleared before the switch, so the title of the last pane does not remain when a preset is not
  // found.
  _paneTitle.clear();
  switch (_pane.kind) {
    case ExclusionPane::Kind::apps:
      _appsPane(rows, content);
      break;
    case ExclusionPane::Kind::sites:
      _sitesPane(rows, content);
      break;
    case ExclusionPane::Kind::universal:
      _universalPane(rows, content);
      break;
    case ExclusionPane::Kind::preset:
      _presetPane(rows, content);
      break;
  }
  for (ExclusionItemRow* row : _itemRows) {
    row->setParent(rowsContent);
    // Inserting at the row's own index puts the item rows above whatever the pane method has
    // already added. With two apps the rows take places 0 and 1, and the spacing, tip and note
    // move down to 2, 3 and 4.
    rows->insertWidget(_itemRows.indexOf(row), row);
  }
  rows->addStretch(1);
  // The column is empty at this point only if the pane made no header, as for an unknown preset,
  // and then there is nothing to draw a line under.
  if (column->count() > 0) column->addWidget(new Divider(content));
  column->addWidget(scrolling(rowsContent, content), 1);
  return new DCard(content, QMargins(0, 0, 0, 0), {}, {}, parent);
}

// Builds the rows into _itemRows but adds the tip and the note straight to the layout, relying on
// _detail() to insert the rows above them.
void ExclusionsPage::_appsPane(QVBoxLayout* rows, QWidget* content) {
  DButton::Options add;
  add.label = L10n::desktopSplitAdd();
  add.icon = QStringLiteral("add");
  add.kind = DButtonKind::soft;
  add.height = 40;
  add.fontSize = 14;
  add.onTap = [this] { spawn(_addApp()); };
  _addButton = new DButton(std::move(add));
  content->layout()->addWidget(_paneHeader(QStringLiteral("smartphone"), L10n::desktopSplitAppsTitle(),
                                           L10n::desktopSplitAppsSubtitle(), _addButton, content));
  for (const ExcludedApp& app : SplitTunneling::apps()) {
    ExclusionItemRow::Options options;
    options.title = app.name;
    // An app "foo" at "/opt/tools/foo" reads "foo · /…/tools".
    options.subtitle = app.exe + QStringLiteral(" · ") + split_texts::shortPath(app.path);
    options.letter = app.name.left(1).toUpper();
    // The set is empty until the worker has answered and is read once for the page, so the badge
    // tells what ran at that time and not what runs now.
    if (_running.contains(app.exe.toLower())) options.badge = L10n::desktopSplitRunning();
    options.value = app.enabled;
    // Both callbacks hold a copy of the app, so they do not depend on the store's list, which may
    // change while the row is shown.
    options.onChanged = [app](bool value) { SplitTunneling::toggleApp(app, value); };
    options.onRemove = [app] { SplitTunneling::removeApp(app); };
    _itemRows.append(new ExclusionItemRow(std::move(options)));
  }
  // After the rows: the tip and the note, with or without apps.
  auto* tip = new QWidget;
  tip->setObjectName(QStringLiteral("appsTip"));
  auto* tipRow = new QHBoxLayout(tip);
  tipRow->setContentsMargins(12, 10, 12, 10);
  tipRow->setSpacing(10);
  tipRow->addWidget(new TintIcon(
                        QStringLiteral("lightbulb"), [] { return Palette::amber(); }, 26, tip),
                    0, Qt::AlignTop);
  tipRow->addWidget(wrapped(L10n::desktopSplitAppsTip(), 12, Palette::textSecondary(), tip), 1);
  auto* tipCard = new DCard(tip, QMargins(0, 0, 0, 0), [] { return Palette::elevated(); }, {});
  auto* note = new QWidget;
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(4, 8, 4, 0);
  noteRow->setSpacing(6);
  noteRow->addWidget(
      new Glyph(
          QStringLiteral("info_outline"), [] { return Palette::textTertiary(); }, 14, {}, note),
      0, Qt::AlignTop);
  noteRow->addWidget(wrapped(L10n::desktopSplitAppsNote(), 11, Palette::textTertiary(), note), 1);
  rows->addSpacing(10);
  rows->addWidget(tipCard);
  rows->addWidget(note);
}

void ExclusionsPage::_sitesPane(QVBoxLayout* rows, QWidget* content) {
  DButton::Options add;
  add.label = L10n::desktopSplitAddSite();
  add.icon = QStringLiteral("add");
  add.kind = DButtonKind::soft;
  add.height = 40;
  add.fontSize = 14;
  add.onTap = [this] { spawn(_addSite()); };
  _addButton = new DButton(std::move(add));
  content->layout()->addWidget(_paneHeader(QStringLiteral("public"), L10n::desktopSplitSitesTitle(),
                                           L10n::desktopSplitSetServices(), _addButton, content));
  // A copy of the sites, so the loop does not hold on to the store's own list.
  const std::vector<OwnSite> sites = SplitTunneling::list().sites;
  // An empty list gives a text in place of rows. It is kept in _emptyText too, which rebuild()
  // clears, so it is set only while this pane is shown without sites.
  if (sites.empty()) {
    _emptyText = L10n::desktopSplitSitesEmpty();
    auto* empty = new StyledText(_emptyText, DS::caption);
    rows->addSpacing(40);
    rows->addWidget(empty, 0, Qt::AlignHCenter);
    return;
  }
  for (const OwnSite& site : sites) {
    ExclusionItemRow::Options options;
    options.title = site.domain;
    options.subtitle = site.includeSubdomains ? L10n::desktopSplitSubdomains() : QString();
    options.letter = site.domain.left(1).toUpper();
    // A site row has no value, hence no switch: a site is in the list or removed from it. The
    // button starts without a parent and is handed over as the row's trailing control.
    options.trailing = new DeleteButton([site] { SplitTunneling::removeSite(site); }, nullptr);
    _itemRows.append(new ExclusionItemRow(std::move(options)));
  }
}

void ExclusionsPage::_universalPane(QVBoxLayout*, QWidget* content) {
  content->layout()->addWidget(_paneHeader(QStringLiteral("wifi"), L10n::desktopSplitAnyCountry(),
                                           L10n::desktopSplitSetServices(), nullptr, content));
  // Only the current mode's universal presets are listed, so changing the mode can change the
  // rows. Each switch acts on a whole preset, and its services appear merely as names joined in
  // the subtitle.
  for (const SplitPreset& preset : SplitTunneling::universalPresets()) {
    QStringList services;
    for (const SplitService& service : preset.services)
      services.append(service.title);
    ExclusionItemRow::Options options;
    options.title = split_texts::presetTitle(preset);
    options.subtitle = services.join(QStringLiteral(" · "));
    options.icon = split_texts::presetIcon(preset.icon);
    options.value = SplitTunneling::isOn(preset);
    options.onChanged = [preset](bool value) { SplitTunneling::togglePreset(preset, value); };
    _itemRows.append(new ExclusionItemRow(std::move(options)));
  }
}

void ExclusionsPage::_presetPane(QVBoxLayout*, QWidget* content) {
  // The lookup covers the presets of both kinds whatever the mode, so an open pane stays valid
  // when the mode changes. If the id is gone, the pane stays blank with no header, title or rows.
  const std::optional<SplitPreset> preset = split_texts::findPreset(_pane.presetId);
  if (!preset) return;
  content->layout()->addWidget(_paneHeader(split_texts::presetIcon(preset->icon),
                                           split_texts::presetTitle(*preset), L10n::desktopSplitSetServices(),
                                           nullptr, content));
  for (const SplitService& service : preset->services) {
    // A copy of the domains, to which the address ranges are added, so the service itself is
    // unchanged. Two domains and one range give three parts, the range last.
    QStringList parts = service.domains;
    parts.append(service.cidrs);
    ExclusionItemRow::Options options;
    options.title = service.title;
    options.subtitle = parts.join(QStringLiteral(" · "));
    options.letter = service.title.left(1);
    options.value = SplitTunneling::isServiceOn(service);
    // Acts on this one service, while the switch in the list acts on the whole preset. The change
    // comes back through the store and renews the count in the list as well.
    options.onChanged = [service](bool value) { SplitTunneling::toggleService(service, value); };
    _itemRows.append(new ExclusionItemRow(std::move(options)));
  }
}

// Waits for the dialog and does nothing with its end: the page shows a new entry when the store
// reports a change. The dialog gets the running programs in lower case, or an empty set if they
// have not been read yet.
QCoro::Task<> ExclusionsPage::_addApp() {
  co_await AddAppDialog::show(this, _running);
}

QCoro::Task<> ExclusionsPage::_addSite() {
  co_await AddSiteDialog::show(this);
}

void ExclusionsPage::changeEvent(QEvent* event) {
  // The texts were fetched when the widgets were built, so a new language needs new widgets. The
  // selected pane is kept.
  if (event->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
