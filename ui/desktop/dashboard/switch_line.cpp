/*
 * Lays out one settings row from an options struct and hands the change callback to the switch,
 * keeping just a pointer to it for callers.
 */
#include "ui/desktop/dashboard/switch_line.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"

namespace zelmor {

SwitchLine::SwitchLine(Options options, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  row->addWidget(new TintIcon(options.icon, options.color, 30));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(new StyledText(options.title, [] {
    TextStyle style = DS::body();
    style.size = 13;
    return style;
  }));
  texts->addWidget(new StyledText(options.subtitle, &DS::caption));
  // Only the texts have a stretch factor, so they take the spare width and the switch sits at the
  // row's end.
  row->addLayout(texts, 1);
  _switch = new DSwitch(options.value, std::move(options.onChanged));
  row->addWidget(_switch);
}

}  // namespace zelmor
