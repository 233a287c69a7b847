#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

namespace zelmor {

// The app's own journal: "app.log" with one backup "app.log.1" in <local app data>/Zelmor/logs.
// One line per entry, "<stamp> [<tag>] <text>", continuation lines indented by four spaces. Off
// until `init` succeeds; then it also records Qt's debug prints ("print"), Qt's warnings and
// errors ("qt") and uncaught errors ("uncaught"). Never give it a secret.
class AppLog {
public:
  // Opens the log (rotating an oversized one), writes the start header line and installs the
  // hooks. Does nothing while a log is open; a failure leaves logging off, silently.
  static void init(const QString& header);
  static bool isOn();
  // Until `init` opens the log, keeps what would be logged (Qt's debug prints included) and
  // writes it right after the header, so lines of the start-up before the log are not lost. At
  // most `heldLineLimit` lines are kept; the rest are dropped.
  static void holdUntilInit();
  static constexpr int heldLineLimit = 1000;

  static void log(const QString& tag, const QString& text);
  // "ERROR <error>" with the stack as indented continuation lines.
  static void error(const QString& tag, const QString& errorText, const QString& stackText);
  // A line of the connection run; also handed to `mirror` when one is set.
  static void connect(const QString& text);

  // "<folder>/app.log", or the null text while the folder is unset.
  static QString path();
  // The log folder, or the null text while it is unset.
  static QString folder();
  // Where `init` puts the log: <local app data>/Zelmor/logs.
  static QString folderForEnvironment();

  // The one way stores report a failure they swallow: the debug line "[<area>] <what> failed:
  // <error>" (and so a "print" entry of the log).
  static void quietFailure(const QString& area, const QString& what, const QString& error);
  // The other quiet form: "[<area>] <source>: <outcome>".
  static void quietNote(const QString& area, const QString& source, const QString& outcome);

  // Logs an error that nothing caught, under "uncaught", with the stack where it was caught.
  static void reportUncaught(std::exception_ptr error);

  // Receives every `connect` text once the desktop shell sets it; never cleared. An exception it
  // throws is swallowed.
  static inline std::function<void(const QString&)> mirror;

  static constexpr std::int64_t rotationSize = 4 * 1024 * 1024;

  // Closes the log, removes the hooks (restoring the handler they replaced) and clears `mirror`.
  static void resetForTesting();
};

}  // namespace zelmor
