#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

class QLineEdit;

namespace zelmor {

class DButton;
class DSwitch;
class StyledText;

// The dialog that adds an own site to the current split mode's list: the typed text, the host it
// stands for shown live below it, whether subdomains count too, and the add button, enabled only
// while the text names a host. Adding closes it, also when the site is listed already; it can be
// left without adding through its close button (or Esc).
class AddSiteDialog : public QWidget {
  Q_OBJECT

public:
  static constexpr int dialogWidth = 420;

  explicit AddSiteDialog(QWidget* parent = nullptr);

  // Opens the dialog over `context`'s window and completes when it closed.
  static QCoro::Task<> show(QWidget* context);

  QLineEdit* field() const { return _field; }
  // The host that would be stored, or a single space.
  QString caption() const;
  bool subdomains() const { return _subdomains; }
  DSwitch* subdomainsSwitch() const { return _switch; }
  DButton* addButton() const { return _add; }

  // Adds the typed site when it names a host, then closes.
  void add();

signals:
  void closeRequested();

private:
  void _refresh();

  QLineEdit* _field = nullptr;
  StyledText* _caption = nullptr;
  DSwitch* _switch = nullptr;
  DButton* _add = nullptr;
  bool _subdomains = true;
};

}  // namespace zelmor
