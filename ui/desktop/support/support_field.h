#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace zelmor {

// A text field of the support page on a rounded, bordered background: several lines that grow to
// the height it is given, or one line with an optional icon in front in the accent colour.
class SupportField : public QWidget {
  Q_OBJECT

public:
  enum class Lines { several, one };

  SupportField(const QString& hint, Lines lines, std::optional<QString> icon = std::nullopt,
               QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // The editor that takes the keyboard.
  QWidget* editor() const;

signals:
  void textChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPlainTextEdit* _several = nullptr;
  QLineEdit* _one = nullptr;
  std::optional<QString> _icon;
};

}  // namespace zelmor
