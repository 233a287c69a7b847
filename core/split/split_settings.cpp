/*
 * Converts the split tunnelling settings to JSON text and back. Writing builds an ordered object,
 * so the order of the assignments is the order of the keys in the text. Reading fills a
 * default-constructed `SplitSettings` step by step, and the small readers throw on bad data.
 * `read` catches that at the end and returns what had been assigned by then.
 */
#include "core/split/split_settings.h"

#include <QRegularExpression>

#include "core/split/strict_json.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;
namespace sj = strict_json;

// The stored settings are the app's own; a text this large is no settings of ours.
constexpr qsizetype maxSettingsBytes = 8 * 1024 * 1024;

Json textArray(const QStringList& texts) {
  Json array = Json::array();
  for (const QString& text : texts)
    array.push_back(text.toStdString());
  return array;
}

void appendUnique(QStringList& set, const QString& text) {
  if (!set.contains(text)) set << text;
}

// Drops repeated ids while reading, so the lists keep their promise of being sets even if the
// stored text does not; the first occurrence decides the position.
QStringList uniqueTexts(const Json& object, const char* key) {
  QStringList set;
  for (const QString& text : sj::texts(object, key))
    appendUnique(set, text);
  return set;
}

OwnSite readSite(const Json& object, const QDateTime& now) {
  OwnSite site;
  site.domain = sj::text(object, "domain");
  site.includeSubdomains = sj::boolean(object, "includeSubdomains", true);
  const Json* addedAt = sj::member(object, "addedAt");
  std::optional<QDateTime> time;
  // A missing time, a value that is not a text and an unreadable text all leave `time` empty, and
  // the site then gets `now`. A bad time therefore does not stop the reading.
  if (addedAt != nullptr && addedAt->is_string())
    time = SplitSettings::parseTime(QString::fromStdString(addedAt->get<std::string>()));
  site.addedAt = time.value_or(now);
  site.source = sj::optionalText(object, "source").value_or(QStringLiteral("manual"));
  return site;
}

// The list is built apart and returned whole. When one site throws, the caller's assignment does
// not happen and that mode keeps its default empty list.
SplitList readList(const Json& object, const QDateTime& now) {
  SplitList list;
  list.presets = uniqueTexts(object, "presets");
  list.disabledServices = uniqueTexts(object, "disabledServices");
  if (const Json* sites = sj::array(object, "sites"))
    for (const Json& site : *sites)
      list.sites.push_back(readSite(site, now));
  return list;
}

ExcludedApp readApp(const Json& object) {
  ExcludedApp app;
  app.name = sj::text(object, "name");
  app.exe = sj::text(object, "exe");
  // The path may be absent and is then empty, unlike the name and the file name, which are read as
  // required texts.
  app.path = sj::optionalText(object, "path").value_or(QString());
  app.enabled = sj::boolean(object, "enabled", true);
  return app;
}

Json listJson(const SplitList& list) {
  Json sites = Json::array();
  for (const OwnSite& site : list.sites) {
    Json object = Json::object();
    object["domain"] = site.domain.toStdString();
    object["includeSubdomains"] = site.includeSubdomains;
    object["addedAt"] = SplitSettings::timeText(site.addedAt).toStdString();
    object["source"] = site.source.toStdString();
    sites.push_back(std::move(object));
  }
  Json object = Json::object();
  object["presets"] = textArray(list.presets);
  object["disabledServices"] = textArray(list.disabledServices);
  object["sites"] = std::move(sites);
  return object;
}

}  // namespace

QString SplitSettings::splitCountry() const {
  return country.value_or(QStringLiteral("RU"));
}

QString SplitSettings::timeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> SplitSettings::parseTime(const QString& text) {
  // Qt reads fractions of any length; a longer one than milliseconds is cut to them first, so
  // 59.9999 stays in its second.
  static const QRegularExpression fraction(QStringLiteral("^([^.]*\\.\\d{3})\\d+(.*)$"));
  // "03:04:59.123456Z" is captured as "03:04:59.123" and "Z", which gives "03:04:59.123Z". A
  // fraction of three digits or fewer does not match and passes unchanged.
  QString cut = text;
  if (const QRegularExpressionMatch match = fraction.match(text); match.hasMatch())
    cut = match.captured(1) + match.captured(2);
  const QDateTime time = QDateTime::fromString(cut, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  // A text with a zone designator is converted to local time; one without is already taken as
  // local, which matches what `timeText` writes.
  return time.toLocalTime();
}

QString SplitSettings::toJsonText() const {
  Json object = Json::object();
  object["enabled"] = enabled;
  object["mode"] = splitModeName(mode).toStdString();
  // Left out when unset, so the "RU" that `splitCountry` falls back on is not stored as if it had
  // been chosen.
  if (country) object["country"] = country->toStdString();
  Json listsObject = Json::object();
  // `at` throws when a mode has no entry, so `lists` must hold both keys. The default initialiser
  // adds both, and `read` assigns entries without removing one.
  for (const SplitMode each : {SplitMode::except, SplitMode::only})
    listsObject[splitModeName(each).toStdString()] = listJson(lists.at(each));
  object["lists"] = std::move(listsObject);
  Json appsArray = Json::array();
  for (const ExcludedApp& app : apps) {
    Json entry = Json::object();
    entry["name"] = app.name.toStdString();
    entry["exe"] = app.exe.toStdString();
    entry["path"] = app.path.toStdString();
    entry["enabled"] = app.enabled;
    appsArray.push_back(std::move(entry));
  }
  object["apps"] = std::move(appsArray);
  object["firstRunDone"] = firstRunDone;
  object["touched"] = textArray(touched);
  return QString::fromStdString(object.dump());
}

SplitSettings SplitSettings::read(const QString& text, const QDateTime& now, QString* error) {
  SplitSettings settings;
  try {
    const Json object = sj::parse(text.toUtf8(), maxSettingsBytes);
    settings.enabled = sj::boolean(object, "enabled", false);
    const Json* mode = sj::member(object, "mode");
    // An absent or non-text mode falls back to `except` without an error, so the members after it
    // are still read.
    settings.mode = mode != nullptr && mode->is_string()
                        ? splitModeNamed(QString::fromStdString(mode->get<std::string>()))
                        : SplitMode::except;
    settings.country = sj::optionalText(object, "country");
    if (const Json* lists = sj::member(object, "lists")) {
      if (!lists->is_object()) throw sj::Error("lists: not an object");
      for (const SplitMode each : {SplitMode::except, SplitMode::only}) {
        const Json* entry = sj::member(*lists, splitModeName(each).toStdString().c_str());
        // A mode whose entry is absent or not an object is skipped and keeps its empty list; an
        // error inside an entry ends the whole reading.
        if (entry != nullptr && entry->is_object()) settings.lists[each] = readList(*entry, now);
      }
    }
    if (const Json* apps = sj::array(object, "apps")) {
      // Gathered apart, so one bad app leaves `settings.apps` empty rather than partly filled. The
      // markers below go straight into the settings, so those before a bad one stay.
      std::vector<ExcludedApp> read;
      for (const Json& app : *apps)
        read.push_back(readApp(app));
      settings.apps = std::move(read);
    }
    settings.firstRunDone = sj::boolean(object, "firstRunDone", false);
    if (const Json* touched = sj::array(object, "touched")) {
      for (const Json& marker : *touched) {
        if (!marker.is_string()) throw sj::Error("touched: holds a value that is not a text");
        appendUnique(settings.touched, QString::fromStdString(marker.get<std::string>()));
      }
    } else {
      // Written before touched markers existed: such users get no newcomer presets.
      for (const SplitMode each : {SplitMode::except, SplitMode::only}) {
        // With no stored country this yields "except", "except.RU", "only" and "only.RU".
        appendUnique(settings.touched, splitModeName(each));
        appendUnique(settings.touched, splitModeName(each) + QLatin1Char('.') + settings.splitCountry());
      }
    }
  } catch (const std::exception& failure) {
    // The exception stops here, and the settings filled so far are returned below. If the text did
    // not parse at all, they are the defaults.
    if (error != nullptr) *error = QString::fromUtf8(failure.what());
  }
  return settings;
}

}  // namespace zelmor
