#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

namespace zelmor::testing {

// How a finished run of the real program ended.
struct RunnerExit {
  bool finished = false;  // false: still running when the limit passed (then killed)
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QByteArray out;
  QByteArray err;
};

// A user's world for real `zelmor_vpn` processes: private XDG folders (the runtime folder at mode
// 0700), a configuration that points every address at a closed loopback port, no tunnel service
// and buses that cannot be reached, so a run touches nothing outside its folder. Processes it
// starts are killed when it goes.
class RunnerHome {
public:
  static constexpr std::chrono::milliseconds runLimit{20000};

  RunnerHome();
  ~RunnerHome();
  RunnerHome(const RunnerHome&) = delete;
  RunnerHome& operator=(const RunnerHome&) = delete;

  QString runtimeFolder() const;
  QString lockPath() const;
  QString socketPath() const;

  // Writes the preferences file (a JSON object text) the app reads at start.
  void writePreferences(const QByteArray& json) const;
  // Onboarding passed and no connection on launch, plus `extra` members ("\"k\": v, ...").
  void writeOnboardedPreferences(const QByteArray& extra = {}) const;

  // The environment of a run: offscreen unless `display` names an X display.
  QProcessEnvironment environment(const QString& display = {}) const;

  // Starts the program; it is killed at the latest when this object goes.
  QProcess* start(const QStringList& arguments, const QProcessEnvironment& environment);
  // Starts it and waits for it to end (`runLimit` at most).
  RunnerExit run(const QStringList& arguments, const QProcessEnvironment& environment);
  static RunnerExit finish(QProcess* process, std::chrono::milliseconds limit = runLimit);

  // Whether a first instance accepts connections on the socket now.
  bool listening() const;
  // Waits until a first instance accepts connections (or `process` ends, or the limit passes).
  bool waitUntilListening(QProcess* process, std::chrono::milliseconds limit = runLimit) const;

private:
  QTemporaryDir _dir;
  std::vector<std::unique_ptr<QProcess>> _processes;
};

// Runs the event loop until `condition` holds, rechecking it whenever something in `folder`
// changes, when `process` (if given) ends, and once more at the limit.
bool waitForFolder(const QString& folder, const std::function<bool()>& condition,
                   std::chrono::milliseconds limit, QProcess* process = nullptr);

}  // namespace zelmor::testing
