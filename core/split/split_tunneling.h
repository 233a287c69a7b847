#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "core/runtime/change_counter.h"
#include "core/split/excluded_app.h"
#include "core/split/own_site.h"
#include "core/split/split_list.h"
#include "core/split/split_mode.h"
#include "core/split/split_preset.h"
#include "core/vpn/xray_routing.h"

namespace zelmor {

// Which traffic bypasses the tunnel or, in mode `only`, is the only traffic that uses it: presets
// of services from the split country's asset, sites the user typed (per mode) and programs (one
// list). Loaded once at start-up, kept in the preference "split.settings", and every change
// raises `changed`. Event-loop thread only.
//
// Newcomers: until a mode has been touched for the split country, its recommended presets (and
// "local_network", until the mode was touched in any country) count as on without being stored;
// the first change that materialises the mode stores them.
class SplitTunneling {
public:
  // Opens the preference store, reads the stored settings (stopping at the first error and keeping
  // what came before it) and the split country's preset asset. Neither saves nor raises `changed`.
  static QCoro::Task<> load();

  static bool enabled();
  static SplitMode mode();
  static std::optional<QString> country();  // as stored
  static const std::vector<ExcludedApp>& apps();
  static const std::vector<SplitPreset>& presets();    // the asset's country presets
  static const std::vector<SplitPreset>& universal();  // the asset's universal presets
  static bool firstRunDone();
  static ChangeCounter& changed();  // raised by one on every save
  static const std::map<SplitMode, SplitList>& _lists();
  static const QStringList& _touched();

  static std::vector<SplitPreset> presetsFor(SplitMode mode);
  static std::vector<SplitPreset> universalFor(SplitMode mode);
  static std::vector<SplitPreset> allPresets(SplitMode mode);  // country presets, then universal
  // The ids of the presets in force: the stored ones, plus the newcomers while the mode is not
  // touched for the split country. Reading changes nothing.
  static QStringList effectivePresets(SplitMode mode);
  static QStringList _newcomers(SplitMode mode);
  static SplitMode effectiveMode();
  static const SplitList& list();  // the current mode's
  static std::vector<SplitPreset> countryPresets();
  static std::vector<SplitPreset> universalPresets();
  static bool isOn(const SplitPreset& preset);
  static bool isServiceOn(const SplitService& service);
  static int setsOn();
  static int sitesCount();
  static int appsOn();

  static void setEnabled(bool on, const QString& source = QStringLiteral("screen"));
  static void setMode(SplitMode mode);
  static void togglePreset(const SplitPreset& preset, bool on);
  // With a preset: on also switches the preset on; off switches it off once all its services are.
  static void toggleService(const SplitService& service, bool on, const SplitPreset* preset = nullptr);

  // The bare host the user meant, kept as typed (letters or ACE), or none.
  static std::optional<QString> normalizeDomain(const QString& text);
  // False when the text does not normalise or the current list holds that domain already.
  static bool addSite(const QString& text, bool includeSubdomains,
                      const QString& source = QStringLiteral("manual"));
  static void removeSite(const OwnSite& site);
  // Refused (no save) when an entry has the same path in any letter case.
  static void addApp(const ExcludedApp& app);
  static void removeApp(const ExcludedApp& app);
  static void toggleApp(const ExcludedApp& app, bool enabled);

  // The routing input of the proxy-engine document; `lanAccess` is the user's LAN setting.
  static XrayRouting xrayRouting(bool lanAccess);

  // Initial values, the store not open, `changed` at 0; the asset is then read from
  // "<assetFolder>/<country>.json" (default: the app's resources).
  static void resetForTesting(const QString& assetFolder = {});

private:
  static void _materialize(SplitMode mode);
  static void _save();
};

}  // namespace zelmor
