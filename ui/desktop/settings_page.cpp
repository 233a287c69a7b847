/*
 * Builds the settings page as a fixed header over a scroll area whose body is thrown away and made
 * again whenever something shown may have changed. `_left` and `_right` each return a flat list of
 * widgets, which `_body` places in two columns, and `_rebuild` swaps the result in. The controls
 * hold only the value read at build time: a choice goes to its store, and the new body reads it
 * back. Theme, language and hot-key choices finish asynchronously in coroutines that may outlast
 * the click that began them.
 */
#include "ui/desktop/settings_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/app_log.h"
#include "core/desktop_settings.h"
#include "core/runtime/tasks.h"
#include "core/update/app_update.h"
#include "l10n/app_language.h"
#include "l10n/l10n.h"
#include "ui/app_theme.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/kit/group_label.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/link_text.h"
#include "ui/desktop/kit/setting_row.h"
#include "ui/desktop/settings/hotkey_recorder.h"
#include "ui/desktop/settings/settings_dropdown.h"
#include "ui/desktop/settings/update_row.h"
#include "ui/desktop/shell/page_header.h"
#include "ui/desktop/system/desktop_window.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr int columnGap = 18;
// The rows of each column that are laid out side by side with the other column's.
constexpr std::size_t pairedRows = 4;

// Puts two parentless widgets side by side; the layout makes them children of the returned widget,
// which the caller must place in turn.
QWidget* row(QWidget* first, QWidget* second) {
  auto* pair = new QWidget;
  auto* layout = new QHBoxLayout(pair);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(first);
  layout->addWidget(second);
  return pair;
}

}  // namespace

// Built once at the first call, so the returned reference stays valid. The order here is the order
// of the entries in the language menu.
const QStringList& SettingsPage::languageCodes() {
  static const QStringList codes = {
      QStringLiteral("ar"),      QStringLiteral("de"),     QStringLiteral("en"), QStringLiteral("es"),
      QStringLiteral("es-419"),  QStringLiteral("fa"),     QStringLiteral("fr"), QStringLiteral("id"),
      QStringLiteral("it"),      QStringLiteral("ja"),     QStringLiteral("ko"), QStringLiteral("nl"),
      QStringLiteral("pl"),      QStringLiteral("pt-BR"),  QStringLiteral("ru"), QStringLiteral("tr"),
      QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant")};
  return codes;
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The header is outside the part that `_rebuild` replaces, and gets its title through a function
  // instead of a fixed string.
  auto* header = new PageHeader([] { return L10n::desktopNavSettings(); });
  header->setContentsMargins(24, 24, 24, 0);
  layout->addWidget(header);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width; without this, content past the edge would have no
  // scroll bar to reach it, as the horizontal one is off.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(_scroll, 1);
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, &SettingsPage::_rebuild);
  // Needs `_scroll` to be in place, so it comes after the scroll area is set up.
  _rebuild();
}

void SettingsPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _rebuild();
  QWidget::changeEvent(event);
}

void SettingsPage::_rebuild() {
  // Read before the swap, since QScrollArea goes back to the top when it is given a new widget.
  const int scrolled = _scroll->verticalScrollBar()->value();
  QWidget* body = _body();
  // takeWidget hands ownership to the caller, so the old body must be deleted here or it would
  // leak.
  delete _scroll->takeWidget();
  _scroll->setWidget(body);
  // The scroll bar clamps the value to its range, so a body that became shorter ends at its last
  // position.
  _scroll->verticalScrollBar()->setValue(scrolled);
}

// Lays out the two lists in two parts: the first `pairedRows` entries of each in a shared grid,
// the others in two independent columns below it. The widgets have no parent until these layouts
// become part of `body`, so every entry of a list has to be placed by one of the loops.
QWidget* SettingsPage::_body() {
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(24, 16, 24, 24);
  layout->setSpacing(0);
  const std::vector<QWidget*> left = _left();
  const std::vector<QWidget*> right = _right();

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(columnGap);
  grid->setVerticalSpacing(0);
  // Both lists must hold at least `pairedRows` entries, as the index is not checked. A grid row is
  // as high as its taller cell, so when the hint of left[1] wraps to more lines, right[1] grows
  // with it and the two stay level.
  for (std::size_t i = 0; i < pairedRows; ++i) {
    grid->addWidget(left[i], static_cast<int>(i), 0);
    grid->addWidget(right[i], static_cast<int>(i), 1);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* rest = new QHBoxLayout;
  rest->setSpacing(columnGap);
  // Starts at index 4 in each list: the left column goes on with the keyboard group, the right
  // with the support row. The row heights are independent from here on.
  for (const std::vector<QWidget*>* column : {&left, &right}) {
    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    for (std::size_t i = pairedRows; i < column->size(); ++i)
      list->addWidget((*column)[i]);
    // Keeps the shorter column's rows at the top instead of spreading them over the height of the
    // longer one.
    list->addStretch(1);
    rest->addLayout(list, 1);
  }
  layout->addLayout(rest);
  layout->addStretch(1);
  return body;
}

// The switch position and its on or off text both come from `value`, so the text is right only for
// the state at build time; a rebuild brings it up to date after a change.
QWidget* SettingsPage::_toggle(const QString& title, const QString& hint, bool value,
                               std::function<void(bool)> onChanged, bool highlighted) {
  auto* toggle =
      new DSwitch(value, std::move(onChanged), value ? L10n::desktopTrayOn() : L10n::desktopTrayOff());
  return new SettingRow({title, hint, toggle, nullptr, highlighted, {}});
}

// The first four entries, a group label and three switches, stand beside the first four of
// `_right`. An entry added or removed among them shifts the pairing, so change both lists
// together.
std::vector<QWidget*> SettingsPage::_left() {
  auto* hotkey = row(new Kbd(DesktopSettings::hotkeyLabel(), false),
                     new LinkText(L10n::desktopSettingsChange(), [this] { recordHotkey(); }));

  std::vector<SettingsDropdown::Item> themes;
  for (const AppTheme::Choice choice :
       {AppTheme::Choice::system, AppTheme::Choice::light, AppTheme::Choice::dark})
    themes.push_back({AppTheme::nameOf(choice), choice == AppTheme::Choice::system
                                                    ? L10n::desktopSettingsThemeSystem()
                                                    : AppTheme::title(choice)});
  auto* theme =
      new SettingsDropdown(themes, AppTheme::nameOf(AppTheme::current()), [this](SettingsDropdown::Id id) {
        // A name that matches no theme is ignored and the current one stays.
        const auto choice = AppTheme::fromName(id.value_or(QString()));
        if (!choice) return;
        // The lambda captures nothing and takes its data as parameters, because parameters are
        // kept in the coroutine's frame while captures would die with the temporary lambda at the
        // end of this statement. The page travels as a QPointer, since it may be destroyed while
        // the choice is being applied.
        [](AppTheme::Choice chosen, QPointer<SettingsPage> page) -> QCoro::Task<> {
          co_await AppTheme::choose(chosen);
          if (page) page->_rebuild();
        }(*choice, this);
      });

  // The system entry has no id, which tells it apart from each real code; it shares its label with
  // the system entry of the themes.
  std::vector<SettingsDropdown::Item> languages{{std::nullopt, L10n::desktopSettingsThemeSystem()}};
  for (const QString& code : languageCodes())
    languages.push_back({code, AppLanguage::nativeName(code)});
  auto* language = new SettingsDropdown(languages, AppLanguage::chosen(), [this](SettingsDropdown::Id id) {
    // Same pattern as for the theme, but the id is passed on as it is, none included, because none
    // is itself a choice here.
    [](SettingsDropdown::Id code, QPointer<SettingsPage> page) -> QCoro::Task<> {
      co_await AppLanguage::choose(code);
      if (page) page->_rebuild();
    }(id, this);
  });

  // The lists hold widgets only and the columns have no spacing, so the gap above the quit row is
  // an empty widget of its own.
  auto* quitSpace = new QWidget;
  quitSpace->setFixedHeight(14);
  return {
      new GroupLabel(L10n::desktopSettingsLaunch()),
      _toggle(L10n::desktopSettingsStartWithWindows(), L10n::desktopSettingsStartWithWindowsHint(),
              DesktopSettings::startWithWindows(), [](bool on) { DesktopSettings::setStartWithWindows(on); }),
      _toggle(L10n::desktopSettingsConnectOnLaunch(), L10n::desktopSettingsConnectOnLaunchHint(),
              DesktopSettings::connectOnLaunch(), [](bool on) { DesktopSettings::setConnectOnLaunch(on); }),
      _toggle(L10n::desktopSettingsCloseToTray(), L10n::desktopSettingsCloseToTrayHint(),
              DesktopSettings::closeToTray(), [](bool on) { DesktopSettings::setCloseToTray(on); }),
      new GroupLabel(L10n::desktopSettingsKeyboard()),
      new SettingRow({L10n::desktopSettingsToggleHotkey(), {}, hotkey, nullptr, false, {}}),
      new SettingRow(
          {L10n::desktopSettingsPalette(), {}, new Kbd(QStringLiteral("Ctrl+K"), false), nullptr, false, {}}),
      new GroupLabel(L10n::desktopSettingsAppearance()),
      new SettingRow({L10n::desktopSettingsTheme(), {}, theme, nullptr, false, {}}),
      new SettingRow({L10n::dashboardLanguage(), {}, language, nullptr, false, {}}),
      quitSpace,
      new SettingRow({L10n::desktopSettingsQuit(), L10n::desktopSettingsQuitHint(),
                      new Kbd(QStringLiteral("Ctrl+Q"), false),
                      new Glyph(QStringLiteral("power_settings_new"), &Palette::red, 22), false,
                      [] { DesktopWindow::instance().quit(); }}),
  };
}

// The first four entries pair with those of `_left`. The kill switch is the one row here that asks
// `_toggle` for the highlight.
std::vector<QWidget*> SettingsPage::_right() {
  return {
      new GroupLabel(L10n::desktopSettingsNetwork()),
      _toggle(L10n::desktopSettingsReconnect(), L10n::desktopSettingsReconnectHint(),
              DesktopSettings::reconnect(), [](bool on) { DesktopSettings::setReconnect(on); }),
      _toggle(L10n::desktopSettingsLan(), L10n::desktopSettingsLanHint(), DesktopSettings::lanAccess(),
              [](bool on) { DesktopSettings::setLanAccess(on); }),
      _toggle(
          L10n::dashboardKillSwitchTitle(), L10n::desktopSettingsKillSwitchHint(),
          DesktopSettings::killSwitch(), [](bool on) { DesktopSettings::setKillSwitch(on); }, true),
      new SettingRow({L10n::dashboardSupport(),
                      {},
                      new Glyph(QStringLiteral("chevron_right"), &Palette::textTertiary, 20),
                      nullptr,
                      false,
                      [] { DesktopNav::go(DesktopPage::support); }}),
      new GroupLabel(L10n::updateSettingsTitle()),
      new UpdateRow([this] { _updateNow(); }),
      // The update setting is no desktop flag: the page raises the settings counter itself, so it
      // and every other listener build again.
      _toggle(L10n::updateSettingsAuto(), L10n::updateSettingsAutoHint(), AppUpdate::autoUpdate(),
              [](bool on) {
                AppUpdate::setAutoUpdate(on);
                // Raised after the setter, because the rebuild reads `AppUpdate::autoUpdate()`
                // again and could otherwise show the old value.
                DesktopSettings::changed().raise();
              }),
  };
}

// The row's callback returns nothing and cannot await, so the result of `updateNow` is handed to
// `spawn`.
void SettingsPage::_updateNow() {
  spawn(updateNow());
}

// Releases the key, records, stores, then grabs again, and goes back to the old key if the new one
// is refused. With A in force and B recorded, B is stored and tried; if the grab fails where
// grabbing is possible, A is stored and registered again. Without a scope or its services the
// recording still works and only the registration is left out.
QCoro::Task<> SettingsPage::recordHotkey() {
  const DesktopScope* scope = DesktopScope::find(this);
  DesktopServices* services = scope ? scope->services() : nullptr;
  // Taken before anything is stored, as `setHotkey` replaces the value that a refused key has to
  // fall back to.
  const QString before = DesktopSettings::hotkey();
  // Let the system-wide key go while recording, so its own combination reaches the recorder.
  if (services) services->suspendHotKey();
  const std::optional<QString> combo =
      co_await showDesktopDialog<QString>(this, new HotkeyRecorder, HotkeyRecorder::width);
  if (!combo) {
    // The dialog gave no key: the setting is unchanged, but the key was released above and has to
    // be registered again.
    if (services) co_await services->registerHotKey();
    co_return;
  }
  // Stored before the registration, because `registerHotKey` is not given a key.
  DesktopSettings::setHotkey(*combo);
  if (!services) co_return;
  const bool grabbed = co_await services->registerHotKey();
  // Another client holds the new key: keep the old one rather than none. Without X11 nothing can
  // be grabbed and the choice is kept as made.
  if (!grabbed && services->canGrabHotKeys()) {
    AppLog::log(QStringLiteral("hotkey"),
                QStringLiteral("%1 is taken by another program: keeping %2").arg(*combo, before));
    // The same order as above: first the setting, then the registration that depends on it.
    DesktopSettings::setHotkey(before);
    co_await services->registerHotKey();
  }
}

}  // namespace zelmor
