/*
 * Turns the updater's state into one settings row. Each build reads AppUpdate afresh, picks title,
 * hint and trailing widget from the same snapshot, and swaps the whole row for a new one. The
 * updater's counter and a language change both lead to `_rebuild`, so nothing in the row is
 * patched in place.
 */
#include "ui/desktop/settings/update_row.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/app_info.h"
#include "core/update/app_update.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/setting_row.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/palette.h"
#include "ui/widgets/progress_bar.h"

namespace zelmor {

UpdateRow::UpdateRow(std::function<void()> updateNow, QWidget* parent)
    : QWidget(parent), _updateNow(std::move(updateNow)) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  connect(&AppUpdate::changed(), &ChangeCounter::valueChanged, this, &UpdateRow::_rebuild);
  // The row exists from the start, without waiting for the first change of the updater.
  _rebuild();
}

void UpdateRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) _rebuild();
  QWidget::changeEvent(event);
}

void UpdateRow::_rebuild() {
  const UpdateState state = AppUpdate::state();
  const std::optional<UpdateInfo> offer = AppUpdate::info();
  // An offer needs both an info and a state other than none; with either lacking, the row shows
  // the version in use.
  const bool offered = offer && state != UpdateState::none;
  _title =
      offered ? L10n::updateAvailable(offer->latestVersion) : L10n::updateSettingsCurrent(AppInfo::version());
  _hint = !offered                       ? QString()
          : state == UpdateState::ready  ? L10n::updateNotifyBody()
          : state == UpdateState::failed ? L10n::updateFailed()
                                         : QString();

  const auto button = [this](const QString& label, DButtonKind kind) {
    return new DButton({label, _updateNow, std::nullopt, std::nullopt, kind, 32, false, 13});
  };
  QWidget* trailing = nullptr;
  if (!offered) {
    trailing = new TintIcon(QStringLiteral("check"), &Palette::green, 26);
  } else if (state == UpdateState::available || state == UpdateState::failed) {
    trailing = button(L10n::updateButton(), DButtonKind::soft);
  } else if (state == UpdateState::ready) {
    trailing = button(L10n::updateRestart(), DButtonKind::primary);
  } else {
    // What is left here is downloading and any later step; only downloading has a progress to
    // show, the others pass no value.
    auto* bar = new ProgressBar;
    bar->setFixedSize(90, 5);
    bar->setValue(state == UpdateState::downloading ? std::optional<double>(AppUpdate::progress())
                                                    : std::nullopt);
    trailing = bar;
  }
  // Deleting the old row also takes it out of the layout, so the new one stands alone; at the
  // first build the pointer is null and this does nothing.
  delete _row;
  _row = new SettingRow({_title, _hint, trailing, nullptr, false, {}});
  _layout->addWidget(_row);
}

}  // namespace zelmor
