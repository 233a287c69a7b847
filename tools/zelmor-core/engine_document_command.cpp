/*
 * Turns a saved server list and one or two pairs of host and transport into a proxy-engine
 * document, with no connection made. The options are checked first; then the stores are loaded and
 * the routing hook is set, the list is read and each host is resolved to a hop, and the build
 * comes last because it needs all of these. The helpers return nothing and fill `error` when they
 * fail, and the command hands that text to fail.
 */
#include "tools/zelmor-core/engine_document_command.h"

#include <QFile>
#include <QMap>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/app_config.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "core/servers/server.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/tunnel_hop.h"
#include "core/vpn/xray_config.h"

namespace {

using zelmor::ServerPtr;
using zelmor::TunnelHop;

// A server list far larger than this is not one.
constexpr qint64 maxServerListBytes = 16 * 1024 * 1024;

// Returns the exit code, so a caller can report and leave in one statement; usage does the same
// with 2.
int fail(const QString& text) {
  std::fprintf(stderr, "zelmor-core: %s\n", qPrintable(text));
  return 1;
}

int usage() {
  std::fputs(
      "usage: zelmor-core engine-document --servers FILE --exit HOST --transport T "
      "[--entry HOST --entry-transport T]\n",
      stderr);
  return 2;
}

std::optional<std::vector<ServerPtr>> readServers(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  // Asks for one byte more than allowed: a file of exactly 16777216 bytes passes, and a larger one
  // is recognised without being read whole.
  const QByteArray bytes = file.read(maxServerListBytes + 1);
  if (bytes.size() > maxServerListBytes) {
    error = path + QStringLiteral(": too large for a server list");
    return std::nullopt;
  }
  // With exceptions off, broken JSON gives a discarded value, which is no array either, so it ends
  // in the same error as valid JSON of another kind.
  const nlohmann::ordered_json list =
      nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (!list.is_array()) {
    error = path + QStringLiteral(": not a JSON list of servers");
    return std::nullopt;
  }
  std::vector<ServerPtr> servers;
  // Entries that fromJson turns down are skipped without a message. The result may be empty, which
  // is no error here; hopOf then reports the host as missing.
  for (const auto& entry : list)
    if (ServerPtr server = zelmor::Server::fromJson(entry)) servers.push_back(std::move(server));
  return servers;
}

// The hop on the named server, or an error text.
std::optional<TunnelHop> hopOf(const std::vector<ServerPtr>& servers, const QString& host,
                               const QString& transportName, QString& error) {
  // Checked before the host, so an unknown transport is the error reported when both are wrong.
  const std::optional<zelmor::Transport> transport = zelmor::transportNamed(transportName);
  if (!transport) {
    error = QStringLiteral("unknown transport \"%1\" (vless, hysteria2 or awg)").arg(transportName);
    return std::nullopt;
  }
  for (const ServerPtr& server : servers) {
    if (server->hostname != host) continue;
    // The first server with this hostname decides: if it lacks the endpoint, a later one of the
    // same name is not tried.
    std::optional<TunnelHop> hop = TunnelHop::of(server, *transport);
    if (!hop) error = QStringLiteral("%1 offers no %2 endpoint").arg(host, transportName);
    return hop;
  }
  error = QStringLiteral("no server %1 in the list").arg(host);
  return std::nullopt;
}

}  // namespace

QCoro::Task<int> engineDocumentCommand(QStringList options) {
  static const QStringList known{QStringLiteral("--servers"), QStringLiteral("--exit"),
                                 QStringLiteral("--transport"), QStringLiteral("--entry"),
                                 QStringLiteral("--entry-transport")};
  QMap<QString, QString> given;
  // Walks the options as name and value pairs, in any order. A repeated name is refused, and so is
  // a last name without a value: in "--servers f --exit", i is 2 and i + 1 reaches the size 3. The
  // value is not examined, even if it looks like an option.
  for (qsizetype i = 0; i < options.size(); i += 2) {
    if (!known.contains(options[i]) || i + 1 >= options.size() || given.contains(options[i]))
      co_return usage();
    given.insert(options[i], options[i + 1]);
  }
  const bool entry = given.contains(QStringLiteral("--entry"));
  // The two entry options go together: both or neither.
  if (!given.contains(QStringLiteral("--servers")) || !given.contains(QStringLiteral("--exit")) ||
      !given.contains(QStringLiteral("--transport")) ||
      entry != given.contains(QStringLiteral("--entry-transport")))
    co_return usage();

  // The stores the desktop shell's routing reads, loaded as at start-up.
  zelmor::AppConfig::load();
  zelmor::Preferences::load();
  zelmor::DesktopSettings::load();
  co_await zelmor::SplitTunneling::load();
  // The hook reads the LAN setting when it is called, not when it is set, and must be in place
  // before the build.
  zelmor::XrayConfig::routingHook = [] {
    return zelmor::SplitTunneling::xrayRouting(zelmor::DesktopSettings::lanAccess());
  };

  QString error;
  const std::optional<std::vector<ServerPtr>> servers =
      readServers(given.value(QStringLiteral("--servers")), error);
  if (!servers) co_return fail(error);
  const std::optional<TunnelHop> exit = hopOf(*servers, given.value(QStringLiteral("--exit")),
                                              given.value(QStringLiteral("--transport")), error);
  if (!exit) co_return fail(error);
  // Left empty for a single hop, and passed to the build that way.
  std::optional<TunnelHop> entryHop;
  if (entry) {
    entryHop = hopOf(*servers, given.value(QStringLiteral("--entry")),
                     given.value(QStringLiteral("--entry-transport")), error);
    if (!entryHop) co_return fail(error);
  }
  // Printing comes after the build has returned, so a build that throws leaves standard output
  // empty and ends with exit code 1.
  try {
    const QString document = zelmor::XrayConfig::build(*exit, entryHop);
    std::printf("%s\n", document.toUtf8().constData());
  } catch (const std::exception& failure) {
    co_return fail(QString::fromUtf8(failure.what()));
  }
  co_return 0;
}
