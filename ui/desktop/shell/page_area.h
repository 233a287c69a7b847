#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/desktop/desktop_page.h"

namespace zelmor {

class PageFade;
class StatusLine;

// The right side of the shell: an opaque surface with a hairline along its top and start edges and
// its top-start corner rounded, holding the shown page above the status line. A new page is made
// each time the shown page changes, and cross-fades in over the old one.
class PageArea : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal cornerRadius = 8;

  explicit PageArea(QWidget* parent = nullptr);

  DesktopPage page() const { return _page; }
  // The page shown (during a fade, the incoming one).
  QWidget* pageView() const;
  PageFade* fade() const;
  StatusLine* statusLine() const { return _status; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void show(DesktopPage page);

  DesktopPage _page;
  QWidget* _pages;
  QPointer<PageFade> _fade;
  StatusLine* _status;
  QWidget* _corner;
};

}  // namespace zelmor
