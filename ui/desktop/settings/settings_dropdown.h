#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace zelmor {

// A compact choice: the current item's label with an expand arrow in a 32-pixel bordered box; a
// click opens a menu (360 high at most) of every item, the current one marked, and a choice runs
// `onSelected` with the item's id. An id of none stands for an entry such as "system".
class SettingsDropdown : public QWidget {
  Q_OBJECT

public:
  using Id = std::optional<QString>;
  struct Item {
    Id id;
    QString label;
  };

  static constexpr int boxHeight = 32;
  static constexpr int menuMaximumHeight = 360;

  SettingsDropdown(std::vector<Item> items, Id current, std::function<void(Id)> onSelected,
                   QWidget* parent = nullptr);

  QString currentLabel() const;
  // The menu the last click opened; none before.
  QMenu* menu() const { return _menu; }
  // Runs the choice of the item at `index`, as the menu does.
  void choose(std::size_t index);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void _openMenu();

  std::vector<Item> _items;
  Id _current;
  std::function<void(Id)> _onSelected;
  QMenu* _menu = nullptr;
};

}  // namespace zelmor
