/*
 * Keeps a small card in step with the hot-key setting, the language and the colours. The
 * constructor builds the fixed frame and labels once, and `rebuild` fills in whatever can change;
 * it runs at the start, at each settings change and at a language change.
 */
#include "ui/desktop/shell/hotkey_tip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/desktop_settings.h"
#include "core/runtime/change_counter.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// A caption that wraps in the narrow pane, in the style's colour of the theme in force.
QLabel* captionLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// QLabel draws its text in the palette's WindowText role, so the colour is set there; the label's
// other roles are kept.
void styleCaption(QLabel* label, const QColor& color) {
  label->setFont(DS::caption().font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

HotkeyTip::HotkeyTip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hotkeyTip"));
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // The key's cap and its caption share this row; the cap is missing until `rebuild` inserts it.
  _row = new QWidget(content);
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _anywhere = captionLabel(_row);
  row->addWidget(_anywhere, 1);
  _tip = captionLabel(content);
  column->addWidget(_row);
  column->addWidget(_tip);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(content, QMargins(12, 10, 12, 10), {}, {}, this));
  connect(&DesktopSettings::changed(), &ChangeCounter::valueChanged, this, [this] { rebuild(); });
  // Comes last, as it writes to the labels and needs the row's layout.
  rebuild();
}

QString HotkeyTip::keyLabel() const {
  return _key ? _key->label() : QString();
}

QString HotkeyTip::anywhereText() const {
  return _anywhere->text();
}

QString HotkeyTip::tipText() const {
  return _tip->text();
}

void HotkeyTip::rebuild() {
  const QString label = DesktopSettings::hotkeyLabel();
  // The cap is replaced only when its label differs, so changes of other settings leave it alone.
  if (!_key || _key->label() != label) {
    delete _key;
    _key = new Kbd(label, false, _row);
    // Index 0 puts the new cap back before the caption, where a plain add would place it after.
    // The cast holds because the constructor gives `_row` a QHBoxLayout.
    static_cast<QHBoxLayout*>(_row->layout())->insertWidget(0, _key, 0, Qt::AlignVCenter);
  }
  _anywhere->setText(L10n::desktopHotkeyAnywhere());
  _tip->setText(L10n::desktopHotkeyTip());
  // Set at every run, since the colours are fixed values once they are in the label's palette.
  styleCaption(_anywhere, DS::caption().color.value_or(Palette::textSecondary()));
  styleCaption(_tip, Palette::ink());
}

void HotkeyTip::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
