#pragma once

#include "ui/desktop/desktop_page.h"

class QWidget;

namespace zelmor {

// Makes the page of `page` anew, as the shell shows it; pages find the desktop scope from `parent`.
QWidget* makeDesktopPage(DesktopPage page, QWidget* parent = nullptr);

}  // namespace zelmor
