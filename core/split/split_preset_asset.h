#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/split/split_preset.h"

namespace zelmor {

// One country's preset file: {"presets": [...], "universal": [...]}, both lists required.
struct SplitPresetAsset {
  std::vector<SplitPreset> presets;    // the country's presets, in file order
  std::vector<SplitPreset> universal;  // offered whatever the country, in file order

  // The file's presets; none (and `error` says why) for a missing file, bad JSON, a value of the
  // wrong type or a missing required member anywhere: the file is taken whole or not at all.
  static std::optional<SplitPresetAsset> read(const QString& path, QString* error = nullptr);
  static std::optional<SplitPresetAsset> parse(const QByteArray& bytes, QString* error = nullptr);
};

}  // namespace zelmor
