#pragma once

#include <QString>
#include <array>

namespace zelmor {

// The desktop's pages, in navigation order (also the order of Ctrl+1 to Ctrl+6).
enum class DesktopPage { home, servers, dashboard, exclusions, support, settings };

constexpr std::array<DesktopPage, 6> allDesktopPages{DesktopPage::home,      DesktopPage::servers,
                                                     DesktopPage::dashboard, DesktopPage::exclusions,
                                                     DesktopPage::support,   DesktopPage::settings};

// The page's title in the current language.
QString desktopPageTitle(DesktopPage page);
// The Material Icons ligature of the page's icon.
QString desktopPageIcon(DesktopPage page);

}  // namespace zelmor
