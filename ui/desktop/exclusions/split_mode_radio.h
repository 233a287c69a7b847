#pragma once

#include <QAbstractButton>

#include "core/split/split_mode.h"

namespace zelmor {

// One choice of the split mode: a filled check circle in the accent colour and the label in the
// body style when it is the store's mode, else an empty circle and the label in the secondary
// colour. A tap asks the store for its mode.
class SplitModeRadio : public QAbstractButton {
  Q_OBJECT

public:
  SplitModeRadio(SplitMode mode, const QString& label, QWidget* parent = nullptr);

  SplitMode mode() const { return _mode; }
  bool isCurrent() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  SplitMode _mode;
};

}  // namespace zelmor
