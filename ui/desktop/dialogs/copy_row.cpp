#include "ui/desktop/dialogs/copy_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/dialogs/window_message.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/tint_icon.h"
#include "ui/palette.h"
#include "ui/widgets/server_flag.h"
#include "ui/widgets/text_button.h"

namespace zelmor {

CopyRow::CopyRow(const QString& icon, const QString& label, const QString& value, ServerPtr server,
                 QWidget* parent)
    : QWidget(parent), _value(value) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(new TintIcon(
      icon, [] { return Palette::accent(); }, 34, inner));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(new StyledText(
      label, [] { return DS::caption(); }, inner));
  auto* valueLine = new QHBoxLayout;
  valueLine->setSpacing(6);
  if (server) valueLine->addWidget(new ServerFlag(server, 16, true, inner));
  auto* shown = new StyledText(
      value, [] { return DS::section(); }, inner);
  shown->setObjectName(QStringLiteral("value"));
  valueLine->addWidget(shown, 1);
  texts->addLayout(valueLine);
  line->addLayout(texts, 1);
  auto* button = new TextButton(L10n::supportCopy(), inner);
  button->setObjectName(QStringLiteral("copy"));
  connect(button, &TextButton::clicked, this, [this] { copy(); });
  line->addWidget(button);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(inner, QMargins(12, 10, 14, 10), {}, {}, this));
}

void CopyRow::copy() {
  QGuiApplication::clipboard()->setText(_value);
  WindowMessage::show(this, L10n::supportCopy());
}

}  // namespace zelmor
