/*
 * Shows a failed connection as a title and a hint chosen from the failure's kind. The constructor
 * and setFailure() both store the kind and let refresh() derive the texts, so a card can move from
 * one failure to another without being rebuilt.
 */
#include "ui/desktop/home/failed_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "ui/desktop/export_logs.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/kit/wrapped_text.h"

namespace zelmor {

FailedCard::FailedCard(ConnectFailure failure, DesktopServices* services, QWidget* parent)
    : StateCard(parent), _failure(failure) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // Top alignment keeps the icon beside the title when the hint wraps.
  row->addWidget(warningIcon(), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  _title = warningTitle();
  // The hint may take more than one line.
  _hint = new WrappedText({}, [] { return DS::caption(); });
  column->addWidget(_title);
  column->addWidget(_hint);
  // The services may be null, and the card then has no export link.
  if (services) column->addWidget(new ExportLogsButton(*services, true));
  row->addLayout(column, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DCard(body, QMargins(16, 14, 16, 14)));
  refresh();
}

void FailedCard::setFailure(ConnectFailure failure) {
  _failure = failure;
  refresh();
}

QString FailedCard::hintFor(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::permissionDenied:
      return L10n::desktopErrorService();
    case ConnectFailure::noServers:
      return L10n::serversFailedHint();
    // These two kinds share the general tip after the switch. With no default case, compilers that
    // check enum switches can point out a newly added kind, which would otherwise get that tip
    // too.
    case ConnectFailure::offline:
    case ConnectFailure::unreachable:
      break;
  }
  return L10n::supportTipWontConnect();
}

void FailedCard::refresh() {
  _title->setText(L10n::vPNStatusFailed());
  const QString hint = hintFor(_failure);
  _hint->setText(hint);
}

QString FailedCard::hint() const {
  return _hint->text();
}

}  // namespace zelmor
