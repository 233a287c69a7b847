#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/update/update_info.h"
#include "core/update/update_state.h"

class QLabel;
class QVBoxLayout;

namespace zelmor {

class FilledButton;
class Mascot;
class ProgressBar;
class TextButton;

// Fills the window while the installed build is below the one the remote configuration demands:
// the worried mascot, why the app must be updated, the updater's progress, the update action
// (`onUpdate`, the caller's) and a link to the download page. It only reads the updater and
// follows it through `AppUpdate::changed`, updating its content in place.
class UpdateRequiredScreen : public QWidget {
  Q_OBJECT

public:
  static constexpr int columnWidth = 420;
  static constexpr int columnMargin = 28;

  explicit UpdateRequiredScreen(std::function<void()> onUpdate, QWidget* titleBar = nullptr,
                                QWidget* parent = nullptr);

  // The main button's label and whether it takes presses, by the updater's state.
  static QString buttonLabel(UpdateState state, double progress);
  static bool buttonEnabled(UpdateState state);
  // The progress in whole percent, halves rounded up.
  static int percent(double progress);
  // The page to open: the first of the offer's page and url that is an absolute http or https
  // address; none, and no link, otherwise.
  static std::optional<QUrl> siteUrl(const std::optional<UpdateInfo>& offer);

  Mascot* mascot() const { return _mascot; }
  FilledButton* button() const { return _button; }
  ProgressBar* progressBar() const { return _bar; }
  QLabel* versionLine() const { return _version; }
  QLabel* failureLine() const { return _failure; }
  TextButton* siteLink() const { return _site; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();
  void restyle();

  std::function<void()> _onUpdate;
  QVBoxLayout* _column = nullptr;
  Mascot* _mascot = nullptr;
  QLabel* _title = nullptr;
  QLabel* _text = nullptr;
  QLabel* _version = nullptr;
  ProgressBar* _bar = nullptr;
  FilledButton* _button = nullptr;
  QLabel* _failure = nullptr;
  TextButton* _site = nullptr;
  std::optional<QUrl> _siteUrl;
};

}  // namespace zelmor
