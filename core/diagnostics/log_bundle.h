#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/desktop/tunnel_status.h"
#include "core/diagnostics/command_runner.h"
#include "core/servers/server.h"
#include "core/vpn/transport.h"

namespace zelmor {

class ConnectionController;
enum class ConnectFailure;
class SecretScrubber;

// What the bundle reads of the connection controller, taken at the start of an export.
struct ControllerFacts {
  TunnelStatus status;
  bool busy = false;
  std::optional<QString> lastFailure;  // the failure's name
  ServerPtr activeServer;
  std::optional<Transport> activeTransport;
  ServerPtr activeEntry;
  ServerPtr selected;
  ServerPtr suggested;

  static ControllerFacts of(const ConnectionController& controller);
};

// The diagnostics bundle: one ZIP of what support needs to understand a connection problem (a
// README, the app's state, its settings, the app's and the service's logs and the network as the
// system reports it), saved into the user's desktop (else downloads, else temporary) folder and
// shown in the file manager. Every text entry is scrubbed of the secrets the app holds. One export
// at a time; event-loop thread only.
class LogBundle {
public:
  struct Entry {
    QString name;
    QByteArray content;
  };

  static constexpr std::chrono::milliseconds commandTimeout = std::chrono::seconds(20);
  static constexpr std::chrono::milliseconds eventsTimeout = std::chrono::seconds(40);
  // The longest part of a log file taken (its end).
  static constexpr qint64 fileLimit = 16 << 20;

  // Builds, saves and shows the bundle; its path, or none when an export runs already or anything
  // failed.
  static QCoro::Task<std::optional<QString>> exportBundle(ConnectionController& controller);
  static QCoro::Task<std::optional<QString>> exportFacts(ControllerFacts facts);

  // The parts, for tests.
  static QString fileName(const QDateTime& localTime);
  static QString readme(const QDateTime& localTime);
  static QCoro::Task<QString> appState(ControllerFacts facts);
  static QString settings();
  static QString serviceDiag(const std::optional<nlohmann::json>& answer);
  // "> <program> <arguments>\n" and the output, or "FAILED: " and the error.
  static QCoro::Task<QString> run(QString program, QStringList arguments, std::chrono::milliseconds timeout);
  // The entries as a ZIP (Deflate, UTF-8 names), in memory; none when the encoder fails.
  static std::optional<QByteArray> zip(const std::vector<Entry>& entries);
  // The first existing of the desktop, downloads and temporary folders.
  static QString targetFolder();
  // The secrets that the bundle masks, as the app holds them now.
  static QCoro::Task<SecretScrubber> secrets();

  static void setCommandRunnerForTesting(std::shared_ptr<CommandRunner> runner);
  static void resetForTesting();

private:
  static QCoro::Task<std::optional<QString>> _export(ControllerFacts facts);
};

}  // namespace zelmor
