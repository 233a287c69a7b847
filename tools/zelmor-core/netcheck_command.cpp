/*
 * Answers two separate questions from the command line: what the network is like now, or, with
 * `--explainer` alone, whether the VPN-permission explainer is due. Each branch loads just the
 * stores named in it before it awaits its checks, then prints one fact a line to stdout.
 */
#include "tools/zelmor-core/netcheck_command.h"

#include <cstdio>

#include "core/app_config.h"
#include "core/config/remote_config.h"
#include "core/platform/preferences.h"
#include "core/vpn/network_check.h"
#include "core/vpn/network_kind.h"
#include "core/vpn/vpn_permission.h"

namespace zelmor::cli {

namespace {

const char* truth(bool value) {
  return value ? "true" : "false";
}

}  // namespace

QCoro::Task<int> netcheckCommand(QStringList options) {
  // The whole list is compared, so the flag counts only as the sole argument; `--explainer x` goes
  // on to the usage text.
  if (options == QStringList{QStringLiteral("--explainer")}) {
    AppConfig::load();
    Preferences::load();
    RemoteConfig::load();
    const bool explainer = co_await VpnPermission::needsExplainer();
    std::printf("explainer %s\n", truth(explainer));
    co_return 0;
  }
  if (!options.isEmpty()) {
    std::fputs("usage: zelmor-core netcheck [--explainer]\n", stderr);
    co_return 2;
  }
  AppConfig::load();
  const InternetState internet = co_await NetworkCheck::internet();
  std::printf("internet %s\n", qPrintable(internetStateName(internet)));
  // Pushes the first line out before the next await, so a reader on a pipe has it while traffic is
  // still being checked.
  std::fflush(stdout);
  const bool traffic = co_await NetworkCheck::carriesTraffic();
  std::printf("traffic %s\n", truth(traffic));
  const NetworkKind::Value kind = co_await NetworkKind::current();
  std::printf("network %s\n", qPrintable(NetworkKind::name(kind)));
  co_return 0;
}

}  // namespace zelmor::cli
