#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace zelmor {

// A dashboard tool: a card 92 high inside with a coloured badge and an optional key cap on top,
// the title and a two-line hint below. The whole card runs `onTap`, with the hand pointer.
class ToolTile : public QWidget {
  Q_OBJECT

public:
  static constexpr int contentHeight = 92;

  struct Options {
    QString icon;
    std::function<QColor()> color;
    QString title;
    QString hint;
    std::function<void()> onTap;
    std::optional<QString> shortcut;
  };

  explicit ToolTile(Options options, QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::function<void()> _onTap;
  bool _pressed = false;
};

}  // namespace zelmor
