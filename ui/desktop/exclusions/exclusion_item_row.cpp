/*
 * Lays out a row of a tile, a text block and, when the options ask for them, a switch and a
 * trailing widget. The text block is painted by hand so that the badge can follow directly after
 * the title, however short that is. A right click starts a coroutine that waits for the menu and
 * calls the remove callback only while the row still exists.
 */
#include "ui/desktop/exclusions/exclusion_item_row.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "core/runtime/tasks.h"
#include "l10n/l10n.h"
#include "ui/desktop/exclusions/tinted_tile.h"
#include "ui/desktop/kit/d_switch.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/servers/popup_menu.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr qreal badgeGap = 8;

// The title with its badge (a green pill with a dot) and the subtitle below, each on one line.
class ItemTexts : public QWidget {
public:
  ItemTexts(QString title, QString subtitle, QString badge, QWidget* parent)
      : QWidget(parent), _title(std::move(title)), _subtitle(std::move(subtitle)), _badge(std::move(badge)) {
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  // The title takes 20 and the subtitle 16; `paintEvent` uses the same numbers, so they have to
  // change together.
  QSize sizeHint() const override { return QSize(160, _subtitle.isEmpty() ? 20 : 36); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont titleFont = DesktopTheme::textFont(13, 600);
    const QFont badgeFont = DesktopTheme::textFont(10, 600);
    // Centres the whole block: at a height of 48 a title alone starts at 14, a title with a
    // subtitle at 6.
    const qreal titleTop = _subtitle.isEmpty() ? (height() - 20) / 2.0 : (height() - 36) / 2.0;
    // The 22 is the pill's inner space, 16 on the side of the dot and 6 on the other. A badge text
    // 40 wide thus reserves 40 + 22 + 8 = 70, and the title is shortened to the rest so that the
    // pill still fits.
    const qreal badgeWidth =
        _badge.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(_badge) + 22 + badgeGap;
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(_title, Qt::ElideRight, width() - badgeWidth);
    const qreal titleWidth = titleMetrics.horizontalAdvance(title);
    painter.setFont(titleFont);
    painter.setPen(Palette::ink());
    painter.drawText(QRectF(0, titleTop, width(), 20), Qt::AlignVCenter | Qt::AlignLeading, title);
    if (!_badge.isEmpty()) {
      const qreal pillWidth = badgeWidth - badgeGap;
      // Painter coordinates aren't mirrored for right-to-left layouts, so this is done by hand.
      // With a width of 300, a title of 100 and a pill of 62, x is 108 from left to right and 130
      // from right to left, where the pill ends 8 before the title.
      const qreal x = rtl ? width() - titleWidth - badgeGap - pillWidth : titleWidth + badgeGap;
      const QRectF pill(x, titleTop + 2, pillWidth, 16);
      QColor fill = Palette::green();
      fill.setAlphaF(Palette::dark() ? 0.2f : 0.14f);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(pill, 8, 8);
      painter.setBrush(Palette::green());
      painter.drawEllipse(QPointF(rtl ? pill.right() - 9 : pill.left() + 9, pill.center().y()), 3, 3);
      painter.setFont(badgeFont);
      painter.setPen(Palette::greenText());
      painter.drawText(pill.adjusted(rtl ? 6 : 16, 0, rtl ? -16 : -6, 0), Qt::AlignVCenter | Qt::AlignLeading,
                       _badge);
    }
    if (!_subtitle.isEmpty()) {
      const QFont font = DesktopTheme::textFont(11, 400);
      painter.setFont(font);
      painter.setPen(Palette::textSecondary());
      painter.drawText(QRectF(0, titleTop + 20, width(), 16), Qt::AlignVCenter | Qt::AlignLeading,
                       QFontMetricsF(font).elidedText(_subtitle, Qt::ElideRight, width()));
    }
  }

private:
  QString _title;
  QString _subtitle;
  QString _badge;
};

}  // namespace

ExclusionItemRow::ExclusionItemRow(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setMinimumHeight(rowHeight);
  QStringList texts{_options.title};
  // Empty parts are left out, so no separator stands without a text after it.
  for (const QString& more : {_options.badge, _options.subtitle})
    if (!more.isEmpty()) texts.append(more);
  setAccessibleName(texts.join(QStringLiteral(" · ")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(12);
  row->addWidget(
      new TintedTile(30, _options.icon, _options.icon.isEmpty() ? _options.letter : QString(), this));
  row->addWidget(new ItemTexts(_options.title, _options.subtitle, _options.badge, this), 1);
  // The optional decides whether there is a switch at all: a stored false still makes one.
  if (_options.value) {
    _switch = new DSwitch(*_options.value, _options.onChanged, {}, this);
    row->addWidget(_switch);
  }
  if (_options.trailing) {
    // From here on the row owns the widget and deletes it along with itself, so the caller mustn't
    // delete it or put it in another row.
    _options.trailing->setParent(this);
    row->addWidget(_options.trailing);
  }
}

void ExclusionItemRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && _options.onRemove) {
    spawn(_menu(event->globalPosition().toPoint()));
    return;
  }
  // The base class ignores the press, so a right click on a row without a remove callback can
  // still reach the parent.
  QWidget::mousePressEvent(event);
}

QCoro::Task<> ExclusionItemRow::_menu(QPoint globalPosition) {
  const QPointer<ExclusionItemRow> self(this);
  // Copied because removing may delete this row, and `_options` with it, while the callback is
  // still running.
  const std::function<void()> remove = _options.onRemove;
  std::vector<PopupMenu::Entry> entries{
      PopupMenu::Entry::action(L10n::desktopSplitRemove(), QStringLiteral("remove"))};
  const std::optional<QString> chosen = co_await PopupMenu::open(this, globalPosition, std::move(entries));
  // The row can be gone by the time the menu closes; `self` is then null and nothing is removed.
  // An empty choice equals no string, so it removes nothing either.
  if (self && chosen == QStringLiteral("remove")) remove();
}

}  // namespace zelmor
