#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/completion.h"

namespace zelmor {

// A pop-up menu drawn inside the window: a panel of entries with its corner at a point (moved
// in so that it fits the window), over a transparent layer that takes every click. A click on an
// entry or Enter on the highlighted one answers its value; a click beside the panel, Esc, or the
// owner going away answers none. It never grabs the pointer or the keyboard of the desktop.
class PopupMenu : public QWidget {
  Q_OBJECT

public:
  struct Entry {
    enum class Kind { action, caption, divider };
    Kind kind = Kind::action;
    QString label;
    QString hint;   // shown at the line's end in caption style; empty: none
    QString value;  // what choosing it answers
    std::function<void(QPainter&, const QRectF&)> icon;  // drawn before the label; none: no room kept
    bool checked = false;                                // a check mark at the line's end

    static Entry action(QString label, QString value, QString hint = {});
    static Entry caption(QString label);
    static Entry divider();
  };

  static constexpr int lineHeight = 34;
  static constexpr int captionHeight = 26;
  static constexpr int dividerHeight = 9;
  static constexpr int panelWidth = 240;

  // Opens the menu in `owner`'s window at the global position and answers the chosen value.
  static QCoro::Task<std::optional<QString>> open(QWidget* owner, QPoint globalPosition,
                                                  std::vector<Entry> entries);
  // The open menu of the window that holds `widget`, if any.
  static PopupMenu* openIn(const QWidget* widget);

  const std::vector<Entry>& entries() const { return _entries; }
  QRectF panelRect() const { return _panel; }
  // The rectangle of the entry with that value, in the menu's coordinates; empty when none.
  QRect entryRect(const QString& value) const;
  void choose(const QString& value);
  void dismiss();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  PopupMenu(QWidget* window, QPoint at, std::vector<Entry> entries);
  void _finish(std::optional<QString> value);
  int _entryAt(QPointF position) const;
  QRectF _lineRect(int index) const;
  void _step(int direction);

  std::vector<Entry> _entries;
  QRectF _panel;
  int _highlighted = -1;
  int _pressed = -1;
  QPointer<QWidget> _focusBefore;
  std::shared_ptr<Completion<std::optional<QString>>> _answer;
};

}  // namespace zelmor
