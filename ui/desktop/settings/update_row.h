#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelmor {

// The settings row of the app update, built again at every change of the updater: the version in
// use with a green check, or the offer with the step it is at (a button to update, the download's
// progress, restart when ready, a running bar while installing, the button again after a failure).
// Both buttons run `updateNow`.
class UpdateRow : public QWidget {
  Q_OBJECT

public:
  explicit UpdateRow(std::function<void()> updateNow, QWidget* parent = nullptr);

  QString title() const { return _title; }
  QString hint() const { return _hint; }

protected:
  void changeEvent(QEvent* event) override;

private:
  void _rebuild();

  std::function<void()> _updateNow;
  QVBoxLayout* _layout;
  QWidget* _row = nullptr;
  QString _title;
  QString _hint;
};

}  // namespace zelmor
