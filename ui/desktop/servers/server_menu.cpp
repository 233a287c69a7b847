/*
 * Builds the entries of a server's context menu and passes on the answer of PopupMenu::open()
 * unchanged. Nothing is carried out here: the caller gets a string and acts on it. The entries
 * appear in the order they are pushed.
 */
#include "ui/desktop/servers/server_menu.h"

#include <QPainter>

#include "core/servers/server_shortlist.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/servers/popup_menu.h"

namespace zelmor {

QCoro::Task<std::optional<QString>> ServerMenu::run(const Server& server, QPoint globalPosition,
                                                    QWidget* owner) {
  using Entry = PopupMenu::Entry;
  std::vector<Entry> entries;
  // The third argument is only text at the line's end; it binds no key.
  entries.push_back(
      Entry::action(L10n::serversConnect(), QStringLiteral("connect"), QStringLiteral("Enter")));
  entries.push_back(Entry::caption(L10n::desktopServersConnectVia()));
  const std::pair<ConnectionMode, QString> modes[] = {
      {ConnectionMode::turbo, L10n::protocolsTurboTitle()},
      {ConnectionMode::stealth, L10n::protocolsStealthTitle()},
      {ConnectionMode::ghost, L10n::protocolsGhostTitle()}};
  for (const auto& [mode, title] : modes) {
    Entry entry = Entry::action(title, QStringLiteral("via:") + connection_mode::name(mode));
    // The mode is captured by value because the menu paints the icon after this loop has ended.
    entry.icon = [mode](QPainter& painter, const QRectF& box) { ModeTile::paint(painter, box, mode, false); };
    entries.push_back(std::move(entry));
  }
  entries.push_back(Entry::divider());
  // Only the label depends on the current state; the answer is "favorite" in both cases.
  entries.push_back(
      Entry::action(ServerShortlist::isFavorite(server) ? L10n::serversUnfavorite() : L10n::serversFavorite(),
                    QStringLiteral("favorite"), QStringLiteral("Ctrl+D")));
  entries.push_back(
      Entry::action(L10n::desktopServersCheckPing(), QStringLiteral("ping"), QStringLiteral("Ctrl+R")));
  co_return co_await PopupMenu::open(owner, globalPosition, std::move(entries));
}

}  // namespace zelmor
