#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/http_client.h"
#include "core/runtime/change_counter.h"
#include "core/update/update_info.h"
#include "core/update/update_state.h"

namespace zelmor {

// Keeps the app current: compares the remote configuration's offer with the app's build, downloads
// the installer from the offer's HTTPS addresses into "ZelmorUpdate" under the temporary folder
// (the user's alone), verifies its size and SHA-256 and on request starts it silently. The offer
// names the program that runs, so it is taken only from a configuration fetched over HTTPS.
// A static store on the event loop.
class AppUpdate {
public:
  // A client for one download; the Qt client trusting "api.caCertificates" besides the system's.
  using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
  // Starts a program detached, without standard streams; false (or a throw) when it did not start.
  using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

  static constexpr std::chrono::milliseconds connectTimeout = std::chrono::seconds(20);
  static constexpr std::chrono::milliseconds chunkTimeout = std::chrono::seconds(60);
  // A bound on the whole body, so that a host that trickles bytes cannot hold a download for good.
  static constexpr std::chrono::milliseconds bodyTimeout = std::chrono::hours(2);
  // The longest installer taken when the offer gives no size.
  static constexpr qint64 maxInstallerBytes = qint64(1) << 30;

  // Start-up loader: takes the preference store, reads "update.readyBuild", evaluates.
  static void load();

  // The offer of the current remote configuration, parsed on each read.
  static std::optional<UpdateInfo> info();
  // The app's build as a decimal integer, 0 when it does not parse.
  static qint64 currentBuild();
  static bool isAvailable();
  static bool isRequired();
  // The preference "update.auto" (absent: true); the setter writes it once the store is loaded.
  static bool autoUpdate();
  static void setAutoUpdate(bool on);

  // Evaluates, then downloads when an update is available and auto-update is on or it is required.
  static QCoro::Task<> check();
  // True when the verified installer is ready; false at once while a download runs.
  static QCoro::Task<bool> download();
  // Starts the verified installer of this run, checked again right before; true when it started.
  // A file that changed since its check is deleted; it, and a start that fails, end in `failed`.
  static bool install();
  // The same update was already verified before this start: the shell may install it at once.
  static bool readySinceLastRun();

  static UpdateState state();
  static double progress();
  static std::optional<QString> installerPath();
  static ChangeCounter& changed();

  // <temp>/ZelmorUpdate.
  static QString folder();
  static QString installerName(qint64 build);
  // The url and the mirrors that begin with "https://" (that spelling only), in order.
  static QStringList secureSources(const UpdateInfo& offer);
  static const QStringList installerSwitches;

  static void setClientFactoryForTesting(ClientFactory factory);
  static void setStarterForTesting(Starter starter);
  static void resetForTesting();

private:
  static void _evaluate();
  static void _raise();
  // The verified installer's path, or none. Takes the offer again from a configuration fetched
  // over HTTPS when the one in force was not.
  static QCoro::Task<std::optional<QString>> _fetch(UpdateInfo& offer);
  static QCoro::Task<bool> _fetchFrom(QString source, QString target, UpdateInfo offer);
};

}  // namespace zelmor
