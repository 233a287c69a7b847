/*
 * Holds the split tunnelling settings and the loaded presets in one process-wide state, and turns
 * them into the routing for Xray. `load` reads the settings, then the preset asset of the split
 * country. Changes edit the state in memory and end in `_save`, which stores the whole settings
 * and raises the change counter. Presets not yet touched by the user are worked out on demand, and
 * are written into a list only before a change that depends on them.
 */
#include "core/split/split_tunneling.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "core/analytics/analytics.h"
#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/split/split_preset_asset.h"
#include "core/split/split_settings.h"

namespace zelmor {

namespace {

const QString settingsKey = QStringLiteral("split.settings");
const QString defaultAssetFolder = QStringLiteral(":/assets/split");

struct State {
  SplitSettings settings;
  std::vector<SplitPreset> presets;
  std::vector<SplitPreset> universal;
  // False until `load` runs. Until then changes live in memory and `_save` does not write, so
  // defaults cannot overwrite stored settings that have not been read.
  bool storeOpen = false;
  QString assetFolder = defaultAssetFolder;
};

State& state() {
  static State instance;
  return instance;
}

// The counter belongs to the application object. When that is destroyed the QPointer turns null,
// instead of dangling, and `changed` can make a new one.
QPointer<ChangeCounter>& counter() {
  static QPointer<ChangeCounter> instance;
  return instance;
}

// The reference belongs to the mode current at the time of the call; a later change of mode does
// not redirect it.
SplitList& currentList() {
  return state().settings.lists[state().settings.mode];
}

void insertOnce(QStringList& set, const QString& text) {
  if (!set.contains(text)) set << text;
}

// Returns copies, so a caller may change or move from the result without touching the loaded
// presets.
std::vector<SplitPreset> offeredIn(const std::vector<SplitPreset>& presets, SplitMode mode) {
  std::vector<SplitPreset> offered;
  std::copy_if(presets.begin(), presets.end(), std::back_inserter(offered),
               [mode](const SplitPreset& preset) { return preset.offeredIn(mode); });
  return offered;
}

// For `except` and the country "RU" this is "except.RU". Another country has a marker of its own,
// so its recommended presets can still come in as newcomers.
QString touchedHereMarker(SplitMode mode) {
  return splitModeName(mode) + QLatin1Char('.') + state().settings.splitCountry();
}

bool touchedHere(SplitMode mode) {
  return state().settings.touched.contains(touchedHereMarker(mode));
}

// The asset is named after the split country, a stored text: only a country code names a file.
bool isCountryCode(const QString& country) {
  // The pattern must cover the whole text: "DE" passes, while "de", "DEU" and an empty text do
  // not.
  static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
  return code.match(country).hasMatch();
}

void loadAsset() {
  State& s = state();
  // Both lists are emptied first, so after any failure below no presets of an earlier load remain.
  // The failure is logged and not passed on; the settings stay usable without presets.
  s.presets.clear();
  s.universal.clear();
  const QString country = s.settings.splitCountry();
  const QString what = QStringLiteral("presets");
  if (!isCountryCode(country)) {
    AppLog::quietFailure(QStringLiteral("Split"), what,
                         QStringLiteral("the split country is no country code"));
    return;
  }
  QString error;
  std::optional<SplitPresetAsset> asset =
      SplitPresetAsset::read(s.assetFolder + QLatin1Char('/') + country + QStringLiteral(".json"), &error);
  if (!asset) {
    AppLog::quietFailure(QStringLiteral("Split"), what + QLatin1Char(' ') + country, error);
    return;
  }
  s.presets = std::move(asset->presets);
  s.universal = std::move(asset->universal);
}

// The host of an absolute URI as written (RFC 3986: scheme "://" [userinfo "@"] host [":" port]),
// empty when the text is no such URI. QUrl is not used: it turns some names into ACE and ACE
// into letters, and the user's own form is kept.
QString uriHost(const QString& text) {
  // Accepts lower-case letters only, so the caller has to lower the text first, as
  // `normalizeDomain` does.
  static const QRegularExpression scheme(
      QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9+.-]*")));
  const qsizetype separator = text.indexOf(QStringLiteral("://"));
  if (separator < 0 || !scheme.match(text.left(separator)).hasMatch()) return {};
  QString authority = text.mid(separator + 3);
  // This cut must come before the searches for "@" and ":", since a path or query may hold both
  // characters.
  for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
    const qsizetype at = authority.indexOf(end);
    if (at >= 0) authority.truncate(at);
  }
  if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
    authority = authority.mid(at + 1);
  if (authority.startsWith(QLatin1Char('['))) return {};  // an IP literal is no domain
  if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
    const QString port = authority.mid(colon + 1);
    // An empty port passes, because `all_of` is true for an empty range: "example.com:" gives
    // "example.com". A port with anything but digits makes the whole result empty.
    if (!std::all_of(port.begin(), port.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
      return {};
    authority.truncate(colon);
  }
  return authority;
}

}  // namespace

// Nothing is awaited, so the body runs through in one go. The order matters: the preferences must
// be loaded before the settings are read, and the settings before the asset, whose file name comes
// from their country.
QCoro::Task<> SplitTunneling::load() {
  State& s = state();
  if (!Preferences::isLoaded()) Preferences::load();
  s.storeOpen = true;
  // With nothing stored, the settings stay as they are and no error is logged.
  if (const std::optional<QString> stored = Preferences::textValue(settingsKey)) {
    QString error;
    s.settings = SplitSettings::read(*stored, Clock::current().now(), &error);
    // A partly read text still takes effect; the log entry says where reading stopped.
    if (!error.isEmpty()) AppLog::quietFailure(QStringLiteral("Split"), QStringLiteral("settings"), error);
  }
  loadAsset();
  co_return;
}

bool SplitTunneling::enabled() {
  return state().settings.enabled;
}

SplitMode SplitTunneling::mode() {
  return state().settings.mode;
}

std::optional<QString> SplitTunneling::country() {
  return state().settings.country;
}

const std::vector<ExcludedApp>& SplitTunneling::apps() {
  return state().settings.apps;
}

const std::vector<SplitPreset>& SplitTunneling::presets() {
  return state().presets;
}

const std::vector<SplitPreset>& SplitTunneling::universal() {
  return state().universal;
}

bool SplitTunneling::firstRunDone() {
  return state().settings.firstRunDone;
}

ChangeCounter& SplitTunneling::changed() {
  QPointer<ChangeCounter>& made = counter();
  // Made at first use, once the application object exists, and owned by it.
  if (!made) made = new ChangeCounter(QCoreApplication::instance());
  return *made;
}

const std::map<SplitMode, SplitList>& SplitTunneling::_lists() {
  return state().settings.lists;
}

const QStringList& SplitTunneling::_touched() {
  return state().settings.touched;
}

std::vector<SplitPreset> SplitTunneling::presetsFor(SplitMode mode) {
  return offeredIn(state().presets, mode);
}

std::vector<SplitPreset> SplitTunneling::universalFor(SplitMode mode) {
  return offeredIn(state().universal, mode);
}

// The country's presets come first, then the universal ones, and `_newcomers` and `xrayRouting`
// follow this order. The loop moves out of a temporary copy, so the loaded lists stay intact.
std::vector<SplitPreset> SplitTunneling::allPresets(SplitMode mode) {
  std::vector<SplitPreset> all = presetsFor(mode);
  for (SplitPreset& preset : universalFor(mode))
    all.push_back(std::move(preset));
  return all;
}

// The presets that count as on without the user having chosen them. Recommended ones qualify
// whatever the markers say. The local network preset follows its own rule, even when it is marked
// recommended: it qualifies only while the mode is untouched in every country. With "except.RU"
// and "except" stored and the country now "DE", the German recommended presets are newcomers and
// the local network is not.
QStringList SplitTunneling::_newcomers(SplitMode mode) {
  const bool touchedAnywhere = state().settings.touched.contains(splitModeName(mode));
  QStringList ids;
  for (const SplitPreset& preset : allPresets(mode)) {
    const bool local = preset.id == SplitPreset::localNetworkId;
    if ((preset.recommended && !local) || (local && !touchedAnywhere)) insertOnce(ids, preset.id);
  }
  return ids;
}

QStringList SplitTunneling::effectivePresets(SplitMode mode) {
  // Works on a copy, so asking does not store anything. Once the mode is touched for this country
  // the stored ids are the full answer, and a preset the user switched off stays off.
  QStringList ids = state().settings.lists.at(mode).presets;
  if (touchedHere(mode)) return ids;
  for (const QString& id : _newcomers(mode))
    insertOnce(ids, id);
  return ids;
}

// Writes the newcomers into the list before the user's first change for this mode and country.
// Without this, switching off a recommended preset would have no stored id to remove, and the
// preset would go on counting as a newcomer. It does not save; the callers do that after their own
// change.
void SplitTunneling::_materialize(SplitMode mode) {
  if (touchedHere(mode)) return;
  SplitList& list = state().settings.lists[mode];
  for (const QString& id : _newcomers(mode))
    insertOnce(list.presets, id);
  // The markers come after the newcomers are worked out, because the plain mode marker excludes
  // the local network preset from them.
  insertOnce(state().settings.touched, splitModeName(mode));
  insertOnce(state().settings.touched, touchedHereMarker(mode));
}

SplitMode SplitTunneling::effectiveMode() {
  return mode();
}

const SplitList& SplitTunneling::list() {
  return currentList();
}

std::vector<SplitPreset> SplitTunneling::countryPresets() {
  return presetsFor(mode());
}

std::vector<SplitPreset> SplitTunneling::universalPresets() {
  return universalFor(mode());
}

bool SplitTunneling::isOn(const SplitPreset& preset) {
  return effectivePresets(mode()).contains(preset.id);
}

// Looks at the disabled set alone, so a service may be on here while the preset holding it is off.
bool SplitTunneling::isServiceOn(const SplitService& service) {
  return !list().disabledServices.contains(service.id);
}

// Counts loaded presets, not stored ids: an id kept from another country's asset adds nothing.
int SplitTunneling::setsOn() {
  const QStringList on = effectivePresets(mode());
  const std::vector<SplitPreset> all = allPresets(mode());
  return static_cast<int>(std::count_if(all.begin(), all.end(),
                                        [&on](const SplitPreset& preset) { return on.contains(preset.id); }));
}

int SplitTunneling::sitesCount() {
  return static_cast<int>(list().sites.size());
}

int SplitTunneling::appsOn() {
  const std::vector<ExcludedApp>& all = apps();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [](const ExcludedApp& app) { return app.enabled; }));
}

void SplitTunneling::setEnabled(bool on, const QString& source) {
  State& s = state();
  if (on == s.settings.enabled) return;
  // Needed only when switching on: the presets shown as on become the user's stored choice at that
  // moment. Switching off leaves the list and the markers alone.
  if (on) _materialize(s.settings.mode);
  s.settings.enabled = on;
  Analytics::track(on ? QStringLiteral("split_enabled") : QStringLiteral("split_disabled"),
                   Analytics::Properties{{"source", source.toStdString()}});
  Analytics::setUserProperty(QStringLiteral("split_on"), on ? "true" : "false");
  _save();
}

void SplitTunneling::setMode(SplitMode mode) {
  State& s = state();
  if (mode == s.settings.mode) return;
  // The mode being entered is prepared, not the one being left. Each mode has its own list, so the
  // old choices are there again on return.
  _materialize(mode);
  s.settings.mode = mode;
  Analytics::track(QStringLiteral("split_mode"),
                   Analytics::Properties{{"mode", splitModeName(mode).toStdString()}});
  _save();
}

void SplitTunneling::togglePreset(const SplitPreset& preset, bool on) {
  _materialize(mode());
  SplitList& list = currentList();
  if (on) {
    insertOnce(list.presets, preset.id);
    // Switching a preset on also revives its services, so that it comes back whole. Switching it
    // off leaves the disabled ids in place.
    for (const SplitService& service : preset.services)
      list.disabledServices.removeAll(service.id);
  } else {
    list.presets.removeAll(preset.id);
  }
  Analytics::Properties properties = Analytics::Properties::object();
  properties["preset_id"] = preset.id.toStdString();
  properties["on"] = on;
  Analytics::track(QStringLiteral("split_preset_toggled"), properties);
  _save();
}

// Keeps the preset in step with its services when one is given; with null, only the service
// changes. For services a and b, disabling a leaves the preset on, and disabling b as well removes
// it. Enabling a again brings the preset back with b still disabled.
void SplitTunneling::toggleService(const SplitService& service, bool on, const SplitPreset* preset) {
  _materialize(mode());
  SplitList& list = currentList();
  if (on) {
    list.disabledServices.removeAll(service.id);
    if (preset != nullptr) insertOnce(list.presets, preset->id);
  } else {
    // Must come before the test below, which counts this service among the disabled ones.
    insertOnce(list.disabledServices, service.id);
    if (preset != nullptr &&
        std::all_of(preset->services.begin(), preset->services.end(),
                    [&list](const SplitService& each) { return list.disabledServices.contains(each.id); }))
      list.presets.removeAll(preset->id);
  }
  _save();
}

std::optional<QString> SplitTunneling::normalizeDomain(const QString& input) {
  static const QRegularExpression name(
      QRegularExpression::anchoredPattern(QStringLiteral("[\\p{L}\\p{N}-]+(\\.[\\p{L}\\p{N}-]+)+")),
      QRegularExpression::UseUnicodePropertiesOption);
  // Lowering the case here makes "Example.COM" and "example.com" the same entry for the duplicate
  // check in `addSite`.
  QString text = input.trimmed().toLower();
  if (text.isEmpty() || text.contains(QLatin1Char(' '))) return std::nullopt;
  // A bare "example.com/page" has no scheme, and `uriHost` would answer it with an empty text.
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
  // Decoded after the host is cut out, so an encoded "/" or "@" cannot shift the host's borders;
  // the name pattern below then refuses such characters.
  QString host = QUrl::fromPercentEncoding(uriHost(text).toUtf8());
  while (host.endsWith(QLatin1Char('.')))
    host.chop(1);
  for (const QLatin1StringView prefix : {QLatin1StringView("www."), QLatin1StringView("m.")}) {
    if (host.startsWith(prefix) && host.split(QLatin1Char('.')).size() > 2) host = host.mid(prefix.size());
  }
  const QStringList labels = host.split(QLatin1Char('.'));
  // Also catches the empty host of a failed `uriHost`, since splitting an empty text gives a
  // single empty label.
  if (labels.size() < 2 || labels.last().size() < 2) return std::nullopt;
  if (std::any_of(labels.begin(), labels.end(),
                  [](const QString& label) { return label.isEmpty() || label.size() > 63; }))
    return std::nullopt;
  if (!name.match(host).hasMatch()) return std::nullopt;
  return host;
}

// False means either that the text is no domain or that the current mode already lists it. In the
// second case the existing entry keeps its subdomain flag and its time.
bool SplitTunneling::addSite(const QString& text, bool includeSubdomains, const QString& source) {
  const std::optional<QString> domain = normalizeDomain(text);
  if (!domain) return false;
  SplitList& list = currentList();
  if (std::any_of(list.sites.begin(), list.sites.end(),
                  [&](const OwnSite& site) { return site.domain == *domain; }))
    return false;
  // Goes in at the front, because the list is kept newest first.
  list.sites.insert(list.sites.begin(),
                    OwnSite{*domain, includeSubdomains, Clock::current().now().toLocalTime(), source});
  Analytics::track(QStringLiteral("split_site_added"),
                   Analytics::Properties{{"source", source.toStdString()}});
  _save();
  return true;
}

void SplitTunneling::removeSite(const OwnSite& site) {
  std::vector<OwnSite>& sites = currentList().sites;
  const QString domain = site.domain;  // `site` may be one of the entries removed
  std::erase_if(sites, [&domain](const OwnSite& each) { return each.domain == domain; });
  Analytics::track(QStringLiteral("split_site_removed"));
  _save();
}

void SplitTunneling::addApp(const ExcludedApp& app) {
  std::vector<ExcludedApp>& apps = state().settings.apps;
  // Paths that differ only in case count as the same program. The entry already there stays as it
  // is, and nothing is saved or raised.
  if (std::any_of(apps.begin(), apps.end(), [&app](const ExcludedApp& each) {
        return each.path.compare(app.path, Qt::CaseInsensitive) == 0;
      }))
    return;
  apps.push_back(app);
  _save();
}

void SplitTunneling::removeApp(const ExcludedApp& app) {
  const QString path = app.path;  // `app` may be one of the entries removed
  std::erase_if(state().settings.apps, [&path](const ExcludedApp& each) { return each.path == path; });
  _save();
}

void SplitTunneling::toggleApp(const ExcludedApp& app, bool enabled) {
  std::vector<ExcludedApp>& apps = state().settings.apps;
  const auto found = std::find_if(apps.begin(), apps.end(),
                                  [&app](const ExcludedApp& each) { return each.path == app.path; });
  // An unknown path changes nothing, so there is no write and no signal.
  if (found == apps.end()) return;
  *found = app.copyWith(enabled);
  _save();
}

// Merges sites, presets and apps of the current state into one set of rules. Each target list goes
// through `insertOnce`, so a domain or range named by several services appears once, at its first
// place.
XrayRouting SplitTunneling::xrayRouting(bool lanAccess) {
  XrayRouting routing;
  // While split tunnelling is off the lists are not consulted; the LAN flag is the one thing
  // passed on.
  if (!enabled()) {
    routing.allowLan = lanAccess;
    return routing;
  }
  const SplitMode current = mode();
  const SplitList& list = SplitTunneling::list();
  const QStringList inForce = effectivePresets(current);
  // In Xray's rule syntax "domain:" matches the name and its subdomains, while "full:" matches
  // that exact name alone.
  for (const OwnSite& site : list.sites)
    insertOnce(routing.domains,
               (site.includeSubdomains ? QStringLiteral("domain:") : QStringLiteral("full:")) + site.domain);
  for (const SplitPreset& preset : allPresets(current)) {
    // Ids in force are matched against presets offered in this mode, so a stored id without a
    // loaded preset adds no rules.
    if (!inForce.contains(preset.id)) continue;
    for (const SplitService& service : preset.services) {
      if (list.disabledServices.contains(service.id)) continue;
      for (const QString& domain : service.domains)
        insertOnce(routing.domains, QStringLiteral("domain:") + domain);
      for (const QString& cidr : service.cidrs)
        insertOnce(routing.ipRanges, cidr);
    }
  }
  // The apps are shared by both modes, so they are added whichever is current. The rule uses the
  // file name, so two programs with the same one give a single entry.
  for (const ExcludedApp& app : apps())
    if (app.enabled) insertOnce(routing.processes, app.exe);
  routing.onlyListed = current == SplitMode::only;

  // The private IPv4 ranges, then link-local and multicast.
  static const QStringList lanRanges{QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"),
                                     QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16"),
                                     QStringLiteral("224.0.0.0/4")};
  const bool lan = current == SplitMode::except &&
                   (inForce.contains(SplitPreset::localNetworkId) ||
                    std::any_of(lanRanges.begin(), lanRanges.end(), [&routing](const QString& range) {
                      return routing.ipRanges.contains(range);
                    }));
  // The flag set below now stands for these ranges, so they leave the list; other ranges stay.
  if (lan)
    for (const QString& range : lanRanges)
      routing.ipRanges.removeAll(range);
  // `lanAccess` can open the LAN but not close it: when the split settings exclude it, the result
  // is true either way.
  routing.allowLan = lan || lanAccess;
  return routing;
}

// The counter is raised even when nothing is written, and only after the state has changed, so a
// listener that reads back sees the new values.
void SplitTunneling::_save() {
  if (state().storeOpen) Preferences::setText(settingsKey, state().settings.toJsonText());
  changed().raise();
}

void SplitTunneling::resetForTesting(const QString& assetFolder) {
  // Also closes the store again, so later changes are not written until `load` runs. What the
  // preferences already hold is left alone.
  state() = State{};
  if (!assetFolder.isEmpty()) state().assetFolder = assetFolder;
  if (counter()) counter()->resetForTesting();
}

}  // namespace zelmor
