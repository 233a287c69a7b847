#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "ui/desktop/exclusions/exclusion_pane.h"

class QVBoxLayout;

namespace zelmor {

class DButton;
class DSwitch;
class ExclusionItemRow;
class ExclusionListRow;
class SplitModeRadio;
class StyledText;

// The split-tunnelling page: a status card (on/off and the mode), the list of what can be
// excluded (the country's presets, the universal presets, own sites, apps) and the detail pane of
// the selected entry. It keeps no settings of its own: every control calls `SplitTunneling`, and
// every bump of the store's counter redraws the page in place, keeping the selected pane. While
// split tunnelling is off the list and the pane are drawn at half opacity and still work. The
// running programs are read once per page, for the apps' badges and the add-app dialog.
class ExclusionsPage : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal dimmedOpacity = 0.5;

  // `procFolder`: where the running programs are read.
  explicit ExclusionsPage(QWidget* parent = nullptr, const QString& procFolder = QStringLiteral("/proc"));

  const ExclusionPane& pane() const { return _pane; }
  void setPane(const ExclusionPane& pane);
  // Lower-cased names of the programs running now; empty until they were read.
  const QSet<QString>& running() const { return _running; }

  DSwitch* statusSwitch() const { return _statusSwitch; }
  QList<SplitModeRadio*> modeRadios() const;
  QString statusTitle() const;
  QString statusSubtitle() const;
  QList<ExclusionListRow*> countryRows() const { return _countryRows; }
  // The universal presets, own sites and apps rows, in this order.
  QList<ExclusionListRow*> moreRows() const { return _moreRows; }
  QString countryPill() const { return _countryPill; }
  QList<ExclusionItemRow*> itemRows() const { return _itemRows; }
  QString paneTitle() const { return _paneTitle; }
  // The pane's add button, when it has one.
  DButton* addButton() const { return _addButton; }
  // The opacity the list and the pane are drawn at.
  qreal columnsOpacity() const;
  // The text shown in place of rows ("no sites"), empty when rows are shown.
  QString emptyText() const { return _emptyText; }

  // Redraws the page from the store.
  void rebuild();

protected:
  void changeEvent(QEvent* event) override;

signals:
  // The page was drawn again.
  void rebuilt();

private:
  QWidget* _statusCard(QWidget* parent);
  QWidget* _list(QWidget* parent);
  QWidget* _detail(QWidget* parent);
  QWidget* _paneHeader(const QString& icon, const QString& title, const QString& subtitle, QWidget* action,
                       QWidget* parent);
  void _appsPane(QVBoxLayout* rows, QWidget* parent);
  void _sitesPane(QVBoxLayout* rows, QWidget* parent);
  void _universalPane(QVBoxLayout* rows, QWidget* parent);
  void _presetPane(QVBoxLayout* rows, QWidget* parent);
  QCoro::Task<> _readRunning(QString procFolder);
  QCoro::Task<> _addApp();
  QCoro::Task<> _addSite();

  ExclusionPane _pane = ExclusionPane::apps();
  QSet<QString> _running;

  QVBoxLayout* _column = nullptr;
  QWidget* _body = nullptr;
  QWidget* _columns = nullptr;
  DSwitch* _statusSwitch = nullptr;
  StyledText* _statusTitle = nullptr;
  StyledText* _statusSubtitle = nullptr;
  QList<ExclusionListRow*> _countryRows;
  QList<ExclusionListRow*> _moreRows;
  QList<ExclusionItemRow*> _itemRows;
  QString _countryPill;
  QString _paneTitle;
  QString _emptyText;
  DButton* _addButton = nullptr;
};

}  // namespace zelmor
