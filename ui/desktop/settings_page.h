#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

class QScrollArea;

namespace zelmor {

// The app's own settings in two columns: launch, keyboard and appearance on the left; network,
// support and updates on the right, the first four rows of each side by side. It keeps no state:
// every control reads its store when built and writes through the store's setter, and the page
// is built again at every desktop settings change, after a theme, language or auto-update
// choice, and at a language change.
class SettingsPage : public QWidget {
  Q_OBJECT

public:
  // The codes of the language choice, after its system entry.
  static const QStringList& languageCodes();

  explicit SettingsPage(QWidget* parent = nullptr);

  // Opens the hot-key recorder and applies what it records.
  QCoro::Task<> recordHotkey();

protected:
  void changeEvent(QEvent* event) override;

private:
  void _rebuild();
  QWidget* _body();
  std::vector<QWidget*> _left();
  std::vector<QWidget*> _right();
  QWidget* _toggle(const QString& title, const QString& hint, bool value, std::function<void(bool)> onChanged,
                   bool highlighted = false);
  void _updateNow();

  QScrollArea* _scroll;
};

}  // namespace zelmor
