#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace zelmor {

// A figure of the servers page's server details on a card: the value in bold, in its colour (ink when none),
// and a small caption under it.
class ServerStat : public QWidget {
  Q_OBJECT

public:
  ServerStat(const QString& value, const QString& label, std::optional<QColor> color,
             QWidget* parent = nullptr);

  QString value() const { return _value; }
  QString label() const { return _label; }

  QSize sizeHint() const override { return QSize(64, 58); }
  QSize minimumSizeHint() const override { return QSize(40, 58); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _value;
  QString _label;
  std::optional<QColor> _color;
};

}  // namespace zelmor
