#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

namespace zelmor {

class DButton;
class DesktopServices;
class StyledText;

// The control that saves the diagnostics bundle and tells where it went: a soft button with an
// archive icon (aligned to the end), or in its compact form a text link (aligned to the start).
// While any export runs, started here or elsewhere, its label says so and it takes no taps. Below
// it, the outcome of its own last export: the saved file's name in green, or the failure in the
// danger colour. A control made anew starts without one.
class ExportLogsButton : public QWidget {
  Q_OBJECT

public:
  explicit ExportLogsButton(bool compact, QWidget* parent);
  ExportLogsButton(DesktopServices& services, bool compact, QWidget* parent = nullptr);

  bool isCompact() const { return _compact; }
  QString label() const;
  // Takes a tap now.
  bool isEnabled() const;
  // The result line; empty while there is none.
  QString result() const { return _result; }
  bool failed() const { return _failed; }
  QColor resultColor() const;

  // Runs one export, as a tap does.
  QCoro::Task<> exportNow();

protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void refresh();

  QPointer<DesktopServices> _services;
  bool _compact;
  QString _result;
  bool _failed = false;
  DButton* _button = nullptr;
  StyledText* _link = nullptr;
  StyledText* _resultLine = nullptr;
};

}  // namespace zelmor
