/*
 * Builds the export control in one of two looks and keeps it in step with the services' shared
 * exporting flag. A tap on either look ends in exportNow(), which awaits the services and stores
 * the outcome in _result and _failed. refresh() is the one place that copies this state into the
 * child widgets; it runs after construction, when exporting starts or stops, after an export and
 * on a language change. The control can be destroyed while an export is awaited, so the coroutine
 * checks for that before it touches members again.
 */
#include "ui/desktop/export_logs.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/runtime/tasks.h"
#include "l10n/l10n.h"
#include "ui/desktop/desktop_scope.h"
#include "ui/desktop/desktop_services.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

// The scope's services are dereferenced at once, so the parent must sit under a scope that has
// them.
ExportLogsButton::ExportLogsButton(bool compact, QWidget* parent)
    : ExportLogsButton(*DesktopScope::of(parent).services(), compact, parent) {}

ExportLogsButton::ExportLogsButton(DesktopServices& services, bool compact, QWidget* parent)
    : QWidget(parent), _services(&services), _compact(compact) {
  setObjectName(QStringLiteral("exportLogsButton"));
  build();
  connect(&services, &DesktopServices::exportingChanged, this, [this] { refresh(); });
  refresh();
}

void ExportLogsButton::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const Qt::Alignment side = _compact ? Qt::AlignLeading : Qt::AlignTrailing;
  if (_compact) {
    _link = new StyledText(QString(), &DS::link, this);
    _link->installEventFilter(this);
    column->addWidget(_link, 0, side);
  } else {
    _button = new DButton({}, this);
    column->addWidget(_button, 0, side);
  }
  // The style is a function that reads _failed when it is called, so one label serves both the
  // green and the red outcome.
  _resultLine = new StyledText(
      QString(),
      [this] {
        TextStyle style = DS::caption();
        style.color = resultColor();
        return style;
      },
      this);
  // Ignoring the width hint keeps a long file name from widening the control and the layout around
  // it.
  _resultLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(_resultLine);
}

QString ExportLogsButton::label() const {
  return _services && _services->exporting() ? L10n::desktopLogsWorking() : L10n::desktopLogsExport();
}

bool ExportLogsButton::isEnabled() const {
  return _services && !_services->exporting();
}

QColor ExportLogsButton::resultColor() const {
  return _failed ? Palette::red() : Palette::green();
}

void ExportLogsButton::refresh() {
  const auto tap = [this] { spawn(exportNow()); };
  if (_button) {
    DButton::Options options;
    options.label = label();
    // While an export runs the button gets an empty function, so it holds no tap handler until the
    // next refresh.
    options.onTap = isEnabled() ? std::function<void()>(tap) : std::function<void()>();
    options.icon = QStringLiteral("archive");
    options.kind = DButtonKind::soft;
    options.height = 36;
    options.fontSize = 14;
    _button->setOptions(options);
  } else {
    _link->setText(label());
    _link->setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  _resultLine->setText(_result);
  _resultLine->setVisible(!_result.isEmpty());
  _resultLine->update();
}

QCoro::Task<> ExportLogsButton::exportNow() {
  // The check is repeated here because exportNow() is public and can be called without a tap.
  if (!isEnabled()) co_return;
  // Taken before the first suspension: after co_await, `this` may already be deleted, and only
  // this local pointer can tell.
  const QPointer<ExportLogsButton> self(this);
  std::optional<QString> path;
  try {
    path = co_await _services->exportLogs();
  } catch (...) {
    // The error goes on to the log of uncaught errors; the line tells the user it failed.
    if (self) {
      _failed = true;
      _result = L10n::desktopLogsFailed();
      refresh();
    }
    throw;
  }
  // Nothing is touched once the control is gone.
  if (!self) co_return;
  // An empty path counts as a failure even though nothing was thrown. With a path such as
  // "/tmp/logs.zip" the line names just "logs.zip".
  _failed = !path;
  _result = path ? L10n::desktopLogsSaved(QFileInfo(*path).fileName()) : L10n::desktopLogsFailed();
  refresh();
}

bool ExportLogsButton::eventFilter(QObject* watched, QEvent* event) {
  // Only the link has this filter installed. A release dragged off the text starts nothing, yet
  // each release on the link is consumed here, whichever button it came from.
  if (watched == _link && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && _link->rect().contains(mouse->position().toPoint()) &&
        isEnabled())
      spawn(exportNow());
    return true;
  }
  return false;
}

void ExportLogsButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace zelmor
