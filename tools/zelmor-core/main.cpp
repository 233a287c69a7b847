// zelmor-core: drives the core library from the command line, for people and end-to-end tests.
//   zelmor-core log <text>...   writes <text> to the app log (with its start header)
//   zelmor-core register        registers this device with the configuration API and prints the
//                               device id, then its AmneziaWG tunnel address when the configuration
//                               and the server list offer AmneziaWG, else says on standard error why
//                               not (every secret stays in the keyring)
//   zelmor-core fetch-config    fetches the remote configuration (signed once the device is
//                               registered), caches it in the preferences and prints its flags
//                               ("flag <name> <value>") and region rules ("region <code> ...")
//   zelmor-core engine-document --servers FILE --exit HOST --transport T [--entry HOST --entry-transport T]
//                               prints the proxy-engine document for those hops, with the routing of
//                               the stored split tunnelling and LAN settings
//   zelmor-core servers [--refresh] [--fail HOST]... [--work HOST]... [--probe] [--flags]
//                               loads and refreshes the server list, applies the health marks in
//                               order and prints the servers, the default and reachability
//   zelmor-core plan            loads the stores as start-up does, refreshes the configuration and
//                               the server list and prints the modes and each server's protocol
//                               plan, double-hop entry, load and region
//   zelmor-core netcheck [--explainer]
//                               runs the network check on the configured probe hosts and prints
//                               "internet <state>", "traffic <bool>", "network <kind>"; with
//                               --explainer only "explainer <bool>"
//   zelmor-core consent | analytics off | reports flush
//                               the privacy answer and analytics consent, and the uploads of the
//                               analytics queue and the connection reports (analytics_commands.h)
//   zelmor-core connect [HOST]  loads the stores, fetches the list, connects (from HOST when given),
//                               prints "traffic rx=<n> tx=<n>", disconnects and prints the run's
//                               "[connect]" and "[tunnel]" lines; 0 only for a connected run
//   zelmor-core export-logs     writes the diagnostics bundle and prints its path
//   zelmor-core support --reason <wire> --email <address> --message <text> [--diagnostics]
//                               keeps the address and sends a support ticket (once the privacy
//                               question is answered): "sent <id>", else "not sent"
//   zelmor-core update [--install]
//                               refreshes the configuration and checks for an app update as start-up
//                               does (downloading a verified installer); prints "state <name>",
//                               "installer <path>" when ready and "ready since last run <bool>";
//                               --install then starts it: "install started" or "install failed"
//   zelmor-core start [args...]
//                               runs the app's start-up with the arguments, then one server sync,
//                               and prints its results ("device", "region", "home", "servers",
//                               "awg", "suggested"), or "sync stopped at <step>: <error>" (exit 3)
//   zelmor-core strings <code> <key> [args...]
//                               prints the text of one key in one language, formatted with the
//                               arguments (whole numbers pick the plural forms)
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/app_startup.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/runtime/guarded_application.h"
#include "core/vpn/protocol_rules.h"
#include "tools/zelmor-core/analytics_commands.h"
#include "tools/zelmor-core/connect_command.h"
#include "tools/zelmor-core/engine_document_command.h"
#include "tools/zelmor-core/export_logs_command.h"
#include "tools/zelmor-core/netcheck_command.h"
#include "tools/zelmor-core/plan_command.h"
#include "tools/zelmor-core/servers_command.h"
#include "tools/zelmor-core/start_command.h"
#include "tools/zelmor-core/strings_command.h"
#include "tools/zelmor-core/support_command.h"
#include "tools/zelmor-core/update_command.h"

namespace {

using zelmor::AppInfo;
using zelmor::AppLog;

int usage() {
  std::fputs(
      "usage: zelmor-core log <text>...\n       zelmor-core register\n       zelmor-core fetch-config\n"
      "       zelmor-core engine-document --servers FILE --exit HOST --transport T "
      "[--entry HOST --entry-transport T]\n"
      "       zelmor-core servers [--refresh] [--fail HOST]... [--work HOST]... [--probe] [--flags]\n"
      "       zelmor-core plan\n"
      "       zelmor-core netcheck [--explainer]\n"
      "       zelmor-core connect [HOST]\n"
      "       zelmor-core consent | analytics off | reports flush\n"
      "       zelmor-core export-logs\n"
      "       zelmor-core support --reason <wire> --email <address> --message <text> [--diagnostics]\n"
      "       zelmor-core update [--install]\n"
      "       zelmor-core start [args...]\n"
      "       zelmor-core strings <code> <key> [args...]\n",
      stderr);
  return 2;
}

bool startLog(const QStringList& arguments) {
  AppInfo::load();
  AppLog::init(zelmor::AppStartup::header(arguments));
  if (AppLog::isOn()) return true;
  std::fprintf(stderr, "zelmor-core: cannot open the app log in %s\n",
               qPrintable(AppLog::folderForEnvironment()));
  return false;
}

int logCommand(const QStringList& arguments, const QStringList& text) {
  if (!startLog(arguments)) return 1;
  AppLog::log(QStringLiteral("cli"), text.join(QLatin1Char(' ')));
  std::printf("%s\n", qPrintable(AppLog::path()));
  return 0;
}

QCoro::Task<int> registerCommand(QStringList arguments) {
  using zelmor::DeviceIdentity;
  if (!startLog(arguments)) co_return 1;
  zelmor::AppConfig::load();
  zelmor::Preferences::load();
  zelmor::Analytics::load();
  co_await DeviceIdentity::load();
  if (!DeviceIdentity::knownInstallId()) {
    std::fputs("zelmor-core: no install id: the keyring is unavailable (see the app log)\n", stderr);
    co_return 1;
  }
  const std::optional<zelmor::Registration> registration = co_await DeviceIdentity::registerDevice();
  if (!registration) {
    std::fputs("zelmor-core: the configuration API did not register the device (see the app log)\n", stderr);
    co_return 1;
  }
  std::printf("%s\n", qPrintable(registration->deviceId));
  std::fflush(stdout);

  // AmneziaWG credentials, as the server sync asks for them: configuration, server list, keys.
  zelmor::Region::load();
  zelmor::RemoteConfig::load();
  co_await zelmor::RemoteConfig::refresh({.force = true});
  std::vector<zelmor::ServerPtr> servers;
  const std::optional<QByteArray> list = co_await zelmor::ConfigApi::get(QStringLiteral("config/list"));
  if (list) {
    const nlohmann::ordered_json entries = zelmor::parseBoundedJson(*list);
    if (entries.is_array())
      for (const auto& entry : entries)
        if (zelmor::ServerPtr server = zelmor::Server::fromJson(entry)) servers.push_back(std::move(server));
  }
  // The device is registered either way; say why no AmneziaWG credentials follow.
  const char* why = nullptr;
  if (!zelmor::RemoteConfig::flag(QStringLiteral("awg")))
    why = "the remote configuration turns AmneziaWG off";
  else if (!list)
    why = "the configuration API gave no server list";
  else if (std::none_of(servers.begin(), servers.end(), [](const zelmor::ServerPtr& s) { return s->awg; }))
    why = "no server in the list offers AmneziaWG";
  if (why) {
    std::fprintf(stderr, "zelmor-core: %s; no AmneziaWG credentials asked for (see the app log)\n", why);
    co_return 0;
  }
  co_await zelmor::AwgIdentity::load();
  const std::optional<zelmor::AwgKeys> keys = co_await zelmor::AwgIdentity::registerIfNeeded(servers);
  if (!keys) {
    std::fputs("zelmor-core: no AmneziaWG credentials were issued (see the app log)\n", stderr);
    co_return 1;
  }
  std::printf("%s\n", qPrintable(keys->address));
  co_return 0;
}

QCoro::Task<int> fetchConfigCommand(QStringList arguments) {
  using zelmor::RemoteConfig;
  if (!startLog(arguments)) co_return 1;
  zelmor::AppConfig::load();
  zelmor::Preferences::load();
  zelmor::Analytics::load();
  // Only the registration is needed, to sign the fetch; without one it goes unsigned.
  co_await zelmor::DeviceIdentity::loadRegistration();
  zelmor::Region::load();
  RemoteConfig::load();
  if (!co_await RemoteConfig::refresh({.force = true})) {
    std::fputs("zelmor-core: the configuration API gave no configuration (see the app log)\n", stderr);
    co_return 1;
  }
  const auto flags = RemoteConfig::config().find("flags");
  if (flags != RemoteConfig::config().end() && flags->is_object())
    for (const auto& [name, value] : flags->items()) {
      const QString key = QString::fromStdString(name);
      std::printf("flag %s %s\n", qPrintable(key), RemoteConfig::flag(key) ? "true" : "false");
    }
  for (const auto& [code, rule] : RemoteConfig::regions()) {
    QString line = QStringLiteral("region ") + code;
    if (rule.ikev2Blocked)
      line += QStringLiteral(" ikev2Blocked=") +
              (*rule.ikev2Blocked ? QStringLiteral("true") : QStringLiteral("false"));
    if (rule.protocolOrder) {
      QStringList names;
      for (const zelmor::Transport transport : *rule.protocolOrder)
        names << zelmor::transportName(transport);
      line += QStringLiteral(" protocolOrder=") + names.join(QLatin1Char(','));
    }
    std::printf("%s\n", qPrintable(line));
  }
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zelmor::GuardedApplication<QCoreApplication> application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  if (arguments.size() >= 2 && arguments.first() == QStringLiteral("log"))
    return logCommand(arguments, arguments.mid(1));
  if (arguments == QStringList{QStringLiteral("register")}) return QCoro::waitFor(registerCommand(arguments));
  if (zelmor::cli::isAnalyticsCommand(arguments))
    return QCoro::waitFor(zelmor::cli::analyticsCommands(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("servers"))
    return QCoro::waitFor(zelmor::cli::serversCommand(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("plan"))
    return QCoro::waitFor(zelmor::cli::planCommand(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("export-logs"))
    return QCoro::waitFor(zelmor::cli::exportLogsCommand(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("support"))
    return QCoro::waitFor(zelmor::cli::supportCommand(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("update"))
    return QCoro::waitFor(zelmor::cli::updateCommand(arguments, startLog));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("start"))
    return QCoro::waitFor(zelmor::cli::startCommand(arguments.mid(1)));
  if (arguments.size() >= 3 && arguments.first() == QStringLiteral("strings"))
    return zelmor::cli::stringsCommand(arguments.mid(1));
  if (arguments == QStringList{QStringLiteral("fetch-config")})
    return QCoro::waitFor(fetchConfigCommand(arguments));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("engine-document"))
    return QCoro::waitFor(engineDocumentCommand(arguments.mid(1)));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("netcheck"))
    return QCoro::waitFor(zelmor::cli::netcheckCommand(arguments.mid(1)));
  if (!arguments.isEmpty() && arguments.first() == QStringLiteral("connect"))
    return QCoro::waitFor(zelmor::cli::connectCommand(arguments, startLog));
  return usage();
}
