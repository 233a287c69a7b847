#pragma once

#include <QString>
#include <optional>

#include "core/split/split_preset.h"

namespace zelmor {

// What the exclusions page reads of the split-tunnelling store, as the texts it shows.
namespace split_texts {

// The preset's title in the app language, else its id.
QString presetTitle(const SplitPreset& preset);
// "n" when all n services are on in the current mode, else "k/n".
QString presetCount(const SplitPreset& preset);
// The universal presets of the current mode that are on over all of them, always "k/n".
QString universalCount();
// The split country's name; "RU" when none is stored.
QString countryTitle();
// The preset of that id among all country presets, then all universal ones, whatever the mode.
std::optional<SplitPreset> findPreset(const QString& id);
// The Material Icons name for a preset's icon name; the globe for any name not known.
QString presetIcon(const QString& name);
// The folder part of a program's path: with three parts or fewer, the path without its last part
// (empty for a bare name); with more, the first part, "/…/" and the second-to-last part.
QString shortPath(const QString& path);

}  // namespace split_texts

}  // namespace zelmor
