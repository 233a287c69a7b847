// zelmor-pipe: asks the running tunnel service through the app's pipe client and prints the
// answer, for people and end-to-end tests.
//   zelmor-pipe status     the first status the poll reports
//   zelmor-pipe version    the service's version
//   zelmor-pipe traffic    "rx <bytes> tx <bytes>"
//   zelmor-pipe firewall   sends this user's kill-switch and LAN settings, prints the answer
//   zelmor-pipe logs       the service's log tails, each after a "==> <name> <==" line
//   zelmor-pipe diag       the diagnostics answer
// Exit status: 0 answered, 1 the service did not answer, 2 usage.
#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "core/desktop/tunnel_service_client.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "core/runtime/completion.h"
#include "core/runtime/guarded_application.h"

namespace {

using zelmor::TunnelServiceClient;

int usage() {
  std::fputs("usage: zelmor-pipe status|version|traffic|firewall|logs|diag\n", stderr);
  return 2;
}

int notAnswering() {
  std::fputs("zelmor-pipe: ZelmorTunnel is not answering\n", stderr);
  return 1;
}

void printJson(const nlohmann::json& answer) {
  std::printf("%s\n", answer.dump(2).c_str());
}

QCoro::Task<int> status() {
  auto first = zelmor::Completion<zelmor::TunnelStatus>::make();
  QObject listener;
  QObject::connect(&TunnelServiceClient::status(), &zelmor::TunnelStatusStream::status, &listener,
                   [first](const zelmor::TunnelStatus& status) { first->complete(status); });
  const zelmor::TunnelStatus status = co_await zelmor::wait(first);
  if (status.error == QStringLiteral("service")) co_return notAnswering();
  std::printf("%s\n", qPrintable(status.describe()));
  co_return 0;
}

QCoro::Task<int> version() {
  if (!co_await TunnelServiceClient::isAvailable()) co_return notAnswering();
  const std::optional<QString> version = co_await TunnelServiceClient::coreVersion();
  std::printf("%s\n", qPrintable(version.value_or(QStringLiteral("(none)"))));
  co_return 0;
}

QCoro::Task<int> traffic() {
  if (!co_await TunnelServiceClient::isAvailable()) co_return notAnswering();
  const auto [rx, tx] = co_await TunnelServiceClient::traffic();
  std::printf("rx %lld tx %lld\n", static_cast<long long>(rx), static_cast<long long>(tx));
  co_return 0;
}

QCoro::Task<int> firewall() {
  // The user's own settings, as the app would send them.
  zelmor::Preferences::load();
  zelmor::DesktopSettings::load();
  const std::optional<nlohmann::json> answer = co_await TunnelServiceClient::firewall();
  if (!answer) co_return notAnswering();
  printJson(*answer);
  co_return 0;
}

QCoro::Task<int> logs() {
  if (!co_await TunnelServiceClient::isAvailable()) co_return notAnswering();
  const QMap<QString, QString> files = co_await TunnelServiceClient::logs();
  for (auto file = files.cbegin(); file != files.cend(); ++file) {
    std::printf("==> %s <==\n", qPrintable(file.key()));
    const QByteArray text = file.value().toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    if (!text.endsWith('\n')) std::fputc('\n', stdout);
  }
  co_return 0;
}

QCoro::Task<int> diag() {
  const std::optional<nlohmann::json> answer = co_await TunnelServiceClient::diag();
  if (!answer) co_return notAnswering();
  printJson(*answer);
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zelmor::GuardedApplication<QCoreApplication> application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  if (arguments.size() != 1) return usage();
  const QString command = arguments.first();
  int code = 2;
  if (command == QStringLiteral("status"))
    code = QCoro::waitFor(status());
  else if (command == QStringLiteral("version"))
    code = QCoro::waitFor(version());
  else if (command == QStringLiteral("traffic"))
    code = QCoro::waitFor(traffic());
  else if (command == QStringLiteral("firewall"))
    code = QCoro::waitFor(firewall());
  else if (command == QStringLiteral("logs"))
    code = QCoro::waitFor(logs());
  else if (command == QStringLiteral("diag"))
    code = QCoro::waitFor(diag());
  else
    return usage();
  std::fflush(stdout);
  return code;
}
