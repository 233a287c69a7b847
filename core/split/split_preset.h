#pragma once

#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/split/split_mode.h"
#include "core/split/split_service.h"

namespace zelmor {

// A ready-made set of services from the preset asset, read-only once loaded.
struct SplitPreset {
  // Language code to text, in the asset's order (the first entry is the last fallback of `pick`).
  using Texts = std::vector<std::pair<QString, QString>>;

  QString id;
  Texts title;
  std::optional<Texts> subtitle;
  QString icon = QStringLiteral("globe");
  bool recommended = false;
  std::set<SplitMode> modes{SplitMode::except};  // the modes it is offered in
  std::vector<SplitService> services;

  bool offeredIn(SplitMode mode) const { return modes.contains(mode); }

  // The text for the app language, else its part before the first "-", else "en", else the
  // first entry; none for an empty map.
  static std::optional<QString> pick(const Texts& texts);

  // The preset whose id is special: it turns the LAN flag on and counts as a newcomer preset
  // until a mode is first touched.
  static const QString localNetworkId;
};

}  // namespace zelmor
