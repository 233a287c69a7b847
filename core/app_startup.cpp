/*
 * Runs start-up as one coroutine: preferences and configuration first, then the loaders, the log,
 * and last analytics and the launch note. Synchronous loaders, asynchronous ones and those that
 * throw at once are all turned into tasks, so `run` can start and await them alike. The log opens
 * after the loaders because its header needs the version and build that the AppInfo loader fills
 * in.
 */
#include "core/app_startup.h"

#include <QSysInfo>
#include <exception>
#include <optional>

#include "core/analytics/analytics.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop_settings.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/funnel.h"
#include "core/platform/platform_locale.h"
#include "core/platform/preferences.h"
#include "core/protection_stats.h"
#include "core/runtime/exception_text.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_shortlist.h"
#include "core/split/split_tunneling.h"
#include "core/update/app_update.h"
#include "core/vpn/protocol_settings.h"
#include "core/whats_new.h"
#include "l10n/app_language.h"

namespace zelmor {

namespace {

// A loader that does its work at once, as a task like the others.
StartupLoader immediate(QString name, void (*load)()) {
  // The `co_return` is what makes the lambda a coroutine, so a throw from `load` ends up in the
  // task and surfaces when `run` awaits it.
  return {std::move(name), [load]() -> QCoro::Task<> {
            load();
            co_return;
          }};
}

// Starts one loader; what it throws before giving a task is kept in the task, so the loaders
// after it still start.
QCoro::Task<> started(const StartupLoader& loader) {
  try {
    return loader.start();
  } catch (...) {
    // The error is passed as a parameter because parameters are copied into the coroutine's frame;
    // a capture would die with this temporary lambda. The unreachable `co_return` is needed to
    // make it a coroutine.
    return [](std::exception_ptr error) -> QCoro::Task<> {
      std::rethrow_exception(error);
      co_return;
    }(std::current_exception());
  }
}

}  // namespace

// The order is that of starting, not of finishing: a loader that suspends can be overtaken by
// those after it. The names are what `insertAfter` looks for and what a failure message shows.
std::vector<StartupLoader> AppStartup::coreLoaders() {
  return {
      immediate(QStringLiteral("AppInfo"), [] { AppInfo::load(); }),
      {QStringLiteral("AppLanguage"), [] { return AppLanguage::load(); }},
      {QStringLiteral("AwgIdentity"), [] { return AwgIdentity::load(); }},
      {QStringLiteral("DeviceIdentity"), [] { return DeviceIdentity::load(); }},
      immediate(QStringLiteral("Funnel"), &Funnel::load),
      immediate(QStringLiteral("ProtectionStats"), &ProtectionStats::load),
      immediate(QStringLiteral("ProtocolSettings"), &ProtocolSettings::load),
      immediate(QStringLiteral("Region"), &Region::load),
      immediate(QStringLiteral("RemoteConfig"), &RemoteConfig::load),
      immediate(QStringLiteral("ServerCatalog"), &ServerCatalog::load),
      immediate(QStringLiteral("ServerShortlist"), &ServerShortlist::load),
      immediate(QStringLiteral("AppUpdate"), &AppUpdate::load),
      immediate(QStringLiteral("DesktopSettings"), &DesktopSettings::load),
      {QStringLiteral("SplitTunneling"), [] { return SplitTunneling::load(); }},
  };
}

void AppStartup::insertAfter(std::vector<StartupLoader>& loaders, const QString& after,
                             StartupLoader loader) {
  auto position = loaders.begin();
  while (position != loaders.end() && position->name != after)
    ++position;
  // Steps past the match, since `insert` places before its position; at the end it must not
  // advance, and the loader is appended.
  if (position != loaders.end()) ++position;
  loaders.insert(position, std::move(loader));
}

QString AppStartup::header(const QStringList& arguments) {
  return QStringLiteral("Zelmor %1 (%2), %3, locale %4, args [%5], release")
      .arg(AppInfo::version(), AppInfo::build(), QSysInfo::prettyProductName(), PlatformLocale::name(),
           arguments.join(QStringLiteral(", ")));
}

// Both parameters are taken by value because the coroutine still uses them after it has suspended,
// when a caller's own objects may be gone.
QCoro::Task<> AppStartup::run(QStringList arguments, std::vector<StartupLoader> loaders) {
  // What the loaders log before the log opens is kept for it.
  AppLog::holdUntilInit();
  Preferences::load();
  AppConfig::load();

  std::vector<QCoro::Task<>> running;
  running.reserve(loaders.size());
  for (const StartupLoader& loader : loaders)
    running.push_back(started(loader));
  std::optional<QString> failure;
  for (std::size_t i = 0; i < running.size(); ++i) {
    // The `try` sits inside the loop so that one failure does not leave later tasks unawaited. The
    // failure kept is the first in list order, not in time.
    try {
      co_await std::move(running[i]);
    } catch (...) {
      if (!failure)
        failure = loaders[i].name + QStringLiteral(": ") + exceptionText(std::current_exception());
    }
  }

  // Opened even after a failure, so that the held lines and the error below reach the file before
  // the throw.
  AppLog::init(header(arguments));
  if (failure) {
    AppLog::log(QStringLiteral("app"), QStringLiteral("ERROR start-up failed: ") + *failure);
    throw StartupFailed("start-up failed: " + failure->toStdString());
  }
  Analytics::load();
  WhatsNew::noteLaunch(Funnel::onboardingPassed());
}

}  // namespace zelmor
