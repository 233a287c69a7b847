#include "ui/desktop/shell/hotkey_tip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "core/runtime/change_counter.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

TextStyle inkCaption() {
  TextStyle style = DS::caption();
  style.color = Palette::ink();
  return style;
}

}  // namespace

HotkeyTip::HotkeyTip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hotkeyTip"));
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _row = new QWidget(content);
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _anywhere = new StyledText(QString(), &DS::caption, _row);
  _anywhere->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(_anywhere, 1);
  _tip = new StyledText(QString(), &inkCaption, content);
  _tip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(_row);
  column->addWidget(_tip);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(content, QMargins(12, 10, 12, 10), {}, {}, this));
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { rebuild(); });
  rebuild();
}

QString HotkeyTip::keyLabel() const {
  return _key ? _key->label() : QString();
}

void HotkeyTip::rebuild() {
  const QString label = DesktopSettings::hotkeyLabel();
  if (!_key || _key->label() != label) {
    delete _key;
    _key = new Kbd(label, false, _row);
    static_cast<QHBoxLayout*>(_row->layout())->insertWidget(0, _key, 0, Qt::AlignVCenter);
  }
  _anywhere->setText(L10n::desktopHotkeyAnywhere());
  _tip->setText(L10n::desktopHotkeyTip());
}

void HotkeyTip::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
