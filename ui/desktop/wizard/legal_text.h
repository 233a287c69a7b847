#pragma once

#include <QList>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace zelmor {

// The consent's legal line. Links are written in it as "[label](target)": each shows as its label
// in the accent colour with the hand cursor, the rest as plain body text that wraps; every piece
// is shown as text, never as markup. A click on a label opens the maker's terms page for the
// target "zelmor://terms" and the privacy policy for any other target; a press elsewhere is left
// to what lies beneath (the card it sits on).
class LegalText : public QWidget {
  Q_OBJECT

public:
  struct Piece {
    QString text;
    std::optional<QString> target;  // a link's target; none for plain text

    bool operator==(const Piece&) const = default;
  };

  explicit LegalText(const QString& text, QWidget* parent = nullptr);

  // The text cut into plain runs and links, in order; empty runs are left out.
  static QList<Piece> pieces(const QString& text);
  // The markup for the pieces: links refer to their piece by index only.
  static QString markup(const QList<Piece>& pieces);
  // The page a link's target opens; none when the configured address is no web address.
  static std::optional<QUrl> addressOf(const QString& target);

  const QList<Piece>& shownPieces() const { return _pieces; }
  QString html() const { return _html; }
  // The index of the link piece under a point of the widget; none over plain text or nothing.
  std::optional<qsizetype> linkAt(const QPointF& point) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void open(qsizetype piece) const;

  QList<Piece> _pieces;
  QString _html;
  QTextDocument _document;
  std::optional<qsizetype> _pressed;
};

}  // namespace zelmor
