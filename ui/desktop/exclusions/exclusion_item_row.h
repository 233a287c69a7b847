#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelmor {

class DSwitch;

// A row of the exclusions page's detail pane: a tile with an icon or a letter; the title with an
// optional green badge, the subtitle under it; a switch when it has a value; an optional trailing
// control. With a remove action a right click opens a menu whose one entry removes the row's item.
class ExclusionItemRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 52;

  struct Options {
    QString title;
    QString subtitle;  // empty: none
    QString letter;
    QString icon;   // shown instead of the letter
    QString badge;  // empty: none
    std::optional<bool> value;
    std::function<void(bool)> onChanged;
    QWidget* trailing = nullptr;
    std::function<void()> onRemove;
  };

  explicit ExclusionItemRow(Options options, QWidget* parent = nullptr);

  QString title() const { return _options.title; }
  QString subtitle() const { return _options.subtitle; }
  QString badge() const { return _options.badge; }
  QString letter() const { return _options.letter; }
  DSwitch* toggle() const { return _switch; }
  QWidget* trailing() const { return _options.trailing; }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  QCoro::Task<> _menu(QPoint globalPosition);

  Options _options;
  DSwitch* _switch = nullptr;
};

}  // namespace zelmor
