/*
 * Tests the typed text at every change and lets a site through only when `normalizeDomain` finds a
 * host in it. `_refresh` turns the test into the caption and the state of the add button, and
 * `add` repeats it because Enter in the field calls it directly. The subdomain choice is kept in
 * `_subdomains`, which the switch's callback sets and `add` passes on.
 */
#include "ui/desktop/exclusions/add_site_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/split/split_tunneling.h"
#include "l10n/l10n.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/exclusions/text_box.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"

namespace zelmor {

AddSiteDialog::AddSiteDialog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("addSiteDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 22);
  column->setSpacing(10);
  column->addWidget(new StyledText(L10n::desktopSplitAddSite(), DS::pageTitle, this));
  column->addSpacing(4);

  auto* box = new TextBox(L10n::desktopSplitSitePlaceholder(), QStringLiteral("link"), this);
  _field = box->edit();
  _field->setObjectName(QStringLiteral("siteField"));
  connect(_field, &QLineEdit::textChanged, this, &AddSiteDialog::_refresh);
  connect(_field, &QLineEdit::returnPressed, this, &AddSiteDialog::add);
  column->addWidget(box);
  _caption = new StyledText(QStringLiteral(" "), DS::caption, this);
  _caption->setObjectName(QStringLiteral("siteCaption"));
  column->addWidget(_caption);

  auto* subdomains = new QHBoxLayout;
  subdomains->addWidget(new StyledText(L10n::desktopSplitSubdomains(), DS::body, this), 1);
  // The callback captures `this` because `_switch` has no value yet when the lambda is made. It
  // writes the new state to both the field and the switch, so the two stay equal.
  _switch = new DSwitch(_subdomains, [this](bool on) {
    _subdomains = on;
    _switch->setValue(on);
  });
  _switch->setParent(this);
  subdomains->addWidget(_switch);
  column->addLayout(subdomains);
  column->addSpacing(8);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  DButton::Options close;
  close.label = L10n::protocolsClose();
  close.kind = DButtonKind::plain;
  close.onTap = [this] { emit closeRequested(); };
  auto* closeButton = new DButton(std::move(close), this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  buttons->addWidget(closeButton);
  DButton::Options add;
  // The site's own add label: the apps' one would read "Add app" here.
  add.label = L10n::desktopSplitAddSite();
  add.kind = DButtonKind::primary;
  add.expand = true;
  // `this->` is needed: the local options called `add` hide the method here.
  add.onTap = [this] { this->add(); };
  _add = new DButton(std::move(add), this);
  _add->setObjectName(QStringLiteral("addButton"));
  buttons->addWidget(_add, 1);
  column->addLayout(buttons);

  // `openDesktopDialog` passes the content as the focus target only when its policy accepts focus;
  // the proxy then sends that focus on to the text field, so typing can start at once.
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(_field);
  // Sets the caption and button for the empty field. It uses `_caption` and `_add`, so it can run
  // only after both exist.
  _refresh();
}

QString AddSiteDialog::caption() const {
  return _caption->text();
}

void AddSiteDialog::_refresh() {
  const std::optional<QString> host = SplitTunneling::normalizeDomain(_field->text());
  _caption->setText(host ? *host : QStringLiteral(" "));
  _add->setEnabled(host.has_value());
  _add->update();
}

void AddSiteDialog::add() {
  if (!SplitTunneling::normalizeDomain(_field->text())) return;
  // The text goes on as typed; the host found above serves only as the test.
  SplitTunneling::addSite(_field->text(), _subdomains);
  emit closeRequested();
}

QCoro::Task<> AddSiteDialog::show(QWidget* context) {
  auto* dialog = new AddSiteDialog;
  connect(dialog, &AddSiteDialog::closeRequested, dialog, [dialog] { closeDesktopDialog(dialog); });
  co_await showDesktopDialogValue(context, dialog, dialogWidth);
}

}  // namespace zelmor
