/*
 * Filters and sorts the running names once, at construction, and builds a clickable row for each
 * of them with a path field below. Both ways of choosing end in `addExe`, which hands the program
 * to SplitTunneling and emits `closeRequested`, as the close button does too. The static `show`
 * connects that signal to the dialog frame; a dialog built directly only emits it.
 */
#include "ui/desktop/exclusions/add_app_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/split/split_tunneling.h"
#include "l10n/l10n.h"
#include "ui/desktop/dialogs/show_desktop_dialog.h"
#include "ui/desktop/exclusions/text_box.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/glyph.h"
#include "ui/desktop/kit/hover_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr int runningListHeight = 220;

// A running program's line: the app-grid symbol and the name.
QWidget* programLine(const QString& name, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new Glyph(
      QStringLiteral("apps"), [] { return Palette::textSecondary(); }, 18, {}, line));
  row->addWidget(new StyledText(name, DS::body, line), 1);
  return line;
}

}  // namespace

// Names are compared whole and with case, so `dbus-broker` doesn't cover `dbus-broker-launch` and
// both have to be listed.
const QStringList AddAppDialog::systemProcesses{
    QStringLiteral("zelmor_vpn"),  QStringLiteral("brenvik"),     QStringLiteral("systemd"),
    QStringLiteral("dbus-daemon"), QStringLiteral("dbus-broker"), QStringLiteral("dbus-broker-launch")};

AddAppDialog::AddAppDialog(const QSet<QString>& running, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("addAppDialog"));
  for (const QString& name : running)
    if (!systemProcesses.contains(name)) _offered.append(name);
  // A QSet has no stable order, so without sorting the rows could change places between openings.
  // The comparison goes by character code: "Zed" comes before "atom".
  std::sort(_offered.begin(), _offered.end());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 22);
  column->setSpacing(10);
  column->addWidget(new StyledText(L10n::desktopSplitAppsTitle(), DS::pageTitle, this));
  column->addSpacing(4);
  column->addWidget(new StyledText(L10n::desktopSplitFromRunning(), DS::captionStrong, this));

  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(0);
  for (const QString& name : _offered) {
    HoverTile::Options options;
    options.padding = QMargins(10, 8, 10, 8);
    // The name is captured by value because the tap comes long after the loop has ended. Only the
    // name of a running program is known here, so it serves as the path too.
    options.onTap = [this, name] { addExe(name, name); };
    auto* tile = new HoverTile(options, list);
    tile->setAccessibleName(name);
    tile->setContent(programLine(name, tile));
    rows->addWidget(tile);
    _rows.append(tile);
  }
  // Takes the height that a short list leaves in the fixed card, so the rows stay together at the
  // top.
  rows->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Hiding the bar doesn't stop the wheel, so rows beyond the card's height can still be reached.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  scroll->setWidget(list);
  auto* card = new DCard(scroll, QMargins(0, 0, 0, 0), {}, {}, this);
  card->setFixedHeight(runningListHeight);
  column->addWidget(card);

  column->addSpacing(6);
  column->addWidget(new StyledText(L10n::desktopSplitFromFile(), DS::captionStrong, this));
  auto* box = new TextBox(QStringLiteral("/opt/…/app"), QStringLiteral("terminal"), this);
  _path = box->edit();
  _path->setObjectName(QStringLiteral("pathField"));
  connect(_path, &QLineEdit::returnPressed, this, &AddAppDialog::takeTypedPath);
  column->addWidget(box);

  column->addSpacing(8);
  DButton::Options close;
  close.label = L10n::protocolsClose();
  close.kind = DButtonKind::plain;
  close.onTap = [this] { emit closeRequested(); };
  auto* closeButton = new DButton(std::move(close), this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  column->addWidget(closeButton, 0, Qt::AlignTrailing);
}

void AddAppDialog::takeTypedPath() {
  const QString path = _path->text().trimmed();
  // Takes what follows the last slash: "/opt/foo/app" gives "app", "/opt/foo/" gives an empty
  // text, and "app" without a slash gives itself.
  const QString file = path.section(QLatin1Char('/'), -1);
  // An empty last part, "." and ".." don't name a file; the dialog then stays open with the text
  // as typed.
  if (file.isEmpty() || file == QStringLiteral(".") || file == QStringLiteral("..")) return;
  addExe(file, path);
}

void AddAppDialog::addExe(const QString& exe, const QString& path) {
  QString name = exe;
  // Only the name loses the ending, in either case: "Tool.EXE" is passed on with the name "Tool"
  // while the executable stays "Tool.EXE".
  if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) name.chop(4);
  SplitTunneling::addApp(ExcludedApp{name, exe, path, true});
  emit closeRequested();
}

QCoro::Task<> AddAppDialog::show(QWidget* context, QSet<QString> running) {
  auto* dialog = new AddAppDialog(running);
  // Connected before the await, since this coroutine goes on only after the dialog has closed.
  // With the dialog as context the connection ends together with it.
  connect(dialog, &AddAppDialog::closeRequested, dialog, [dialog] { closeDesktopDialog(dialog); });
  co_await showDesktopDialogValue(context, dialog, dialogWidth);
}

}  // namespace zelmor
