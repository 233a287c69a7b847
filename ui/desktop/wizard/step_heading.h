#pragma once

#include <QWidget>

namespace zelmor {

class WrappedText;

// The heading every wizard step starts with: the title (26, bold, line height 1.2) and, 6 below
// it, the subtitle (14, line height 1.45) in the secondary colour.
class StepHeading : public QWidget {
  Q_OBJECT

public:
  static constexpr int titleSize = 26;
  static constexpr int subtitleGap = 6;

  StepHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

  WrappedText* title() const { return _title; }
  WrappedText* subtitle() const { return _subtitle; }

private:
  WrappedText* _title;
  WrappedText* _subtitle;
};

}  // namespace zelmor
