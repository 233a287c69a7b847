#pragma once

#include <QWidget>
#include <functional>

namespace zelmor {

class DSwitch;

// One quick switch of the dashboard: a tinted icon, the title above its subtitle, and a switch
// without a label at the end.
class SwitchLine : public QWidget {
  Q_OBJECT

public:
  struct Options {
    QString icon;
    std::function<QColor()> color;
    QString title;
    QString subtitle;
    bool value = false;
    std::function<void(bool)> onChanged;
  };

  explicit SwitchLine(Options options, QWidget* parent = nullptr);

  DSwitch* toggle() const { return _switch; }

private:
  DSwitch* _switch;
};

}  // namespace zelmor
