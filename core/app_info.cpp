/*
 * Keeps one process-wide record that `load` fills and the getters read; before a load every getter
 * except `language` gives a null text. Nothing here locks the record, so the load has to finish
 * before another thread reads it.
 */
#include "core/app_info.h"

#include "core/platform/method_channel.h"
#include "core/platform/package_info.h"
#include "core/platform/platform_locale.h"

namespace zelmor {

namespace {

struct Info {
  QString version;
  QString build;
  QString timeZone;
};

Info& info() {
  static Info instance;
  return instance;
}

QString askTimeZone() {
  const MethodResult result = MethodChannel::vpn().invoke(QStringLiteral("timeZone"));
  if (result.kind != MethodResult::Kind::answered || result.value.isNull()) return {};
  return result.value.toString();
}

}  // namespace

void AppInfo::load() {
  load(PackageInfo::version(), PackageInfo::buildNumber());
}

void AppInfo::load(const QString& packageVersion, int buildNumber) {
  Info& i = info();
  i.version = withoutTrailingZero(packageVersion);
  i.build = QString::number(buildNumber);
  i.timeZone = askTimeZone();
}

QString AppInfo::version() {
  return info().version;
}

QString AppInfo::build() {
  return info().build;
}

QString AppInfo::timeZone() {
  return info().timeZone;
}

QString AppInfo::language() {
  return PlatformLocale::languageCode();
}

QString AppInfo::withoutTrailingZero(const QString& version) {
  // The dot is part of the match and one pass is made: "2.0.0" becomes "2.0", not "2", and "2.50"
  // stays as it is.
  if (version.endsWith(QStringLiteral(".0"))) return version.chopped(2);
  return version;
}

void AppInfo::resetForTesting() {
  info() = Info{};
}

}  // namespace zelmor
