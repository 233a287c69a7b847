/*
 * Reads a preset file into `SplitPresetAsset`. `read` fetches the bytes and passes them to
 * `parse`, which walks the JSON from presets down to services. The readers below signal bad data
 * by throwing, and `parse` turns that into an empty result with an error text.
 */
#include "core/split/split_preset_asset.h"

#include <QFile>

#include "core/split/strict_json.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;
namespace sj = strict_json;

// The largest preset file we ship is a few ten kilobytes.
constexpr qsizetype maxAssetBytes = 4 * 1024 * 1024;

// The length is passed along, so a text holding a zero character is not cut there.
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the file's order, because `ordered_json` iterates members as they were inserted;
// `SplitPreset::pick` relies on that for its last fallback.
SplitPreset::Texts textMap(const Json& object, const char* key) {
  const Json* value = sj::member(object, key);
  if (value == nullptr || !value->is_object()) throw sj::Error(std::string(key) + ": not an object");
  SplitPreset::Texts texts;
  for (const auto& [language, text] : value->items()) {
    if (!text.is_string()) throw sj::Error(std::string(key) + ": holds a value that is not a text");
    texts.emplace_back(fromUtf8(language), fromUtf8(text.get<std::string>()));
  }
  return texts;
}

SplitService readService(const Json& object) {
  SplitService service;
  service.id = sj::text(object, "id");
  service.title = sj::text(object, "title");
  service.domains = sj::texts(object, "domains");
  service.cidrs = sj::texts(object, "cidrs");
  return service;
}

SplitPreset readPreset(const Json& object) {
  SplitPreset preset;
  preset.id = sj::text(object, "id");
  preset.title = textMap(object, "title");
  // Tested first because `textMap` throws when the member is absent, and a subtitle may be left
  // out.
  if (sj::member(object, "subtitle") != nullptr) preset.subtitle = textMap(object, "subtitle");
  preset.icon = sj::optionalText(object, "icon").value_or(QStringLiteral("globe"));
  preset.recommended = sj::boolean(object, "recommended", false);
  if (const Json* modes = sj::array(object, "modes")) {
    // Without "modes" the default of `except` alone stays. A given list replaces it, so ["only"]
    // offers the preset in `only` alone and an empty list offers it in neither mode. An entry
    // other than "only" counts as `except`.
    preset.modes.clear();
    for (const Json& mode : *modes)
      preset.modes.insert(mode.is_string() && mode.get<std::string>() == "only" ? SplitMode::only
                                                                                : SplitMode::except);
  }
  for (const Json& service : sj::requiredArray(object, "services"))
    preset.services.push_back(readService(service));
  return preset;
}

std::vector<SplitPreset> readPresets(const Json& object, const char* key) {
  std::vector<SplitPreset> presets;
  for (const Json& preset : sj::requiredArray(object, key))
    presets.push_back(readPreset(preset));
  return presets;
}

}  // namespace

std::optional<SplitPresetAsset> SplitPresetAsset::read(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = file.errorString();
    return std::nullopt;
  }
  // One byte more than the limit is asked for, so that an oversized file still looks oversized to
  // `parse` instead of being cut to exactly the allowed size.
  return parse(file.read(maxAssetBytes + 1), error);
}

std::optional<SplitPresetAsset> SplitPresetAsset::parse(const QByteArray& bytes, QString* error) {
  try {
    const Json object = sj::parse(bytes, maxAssetBytes);
    // The asset is local to the try block, so an error in the second list also discards the first.
    SplitPresetAsset asset;
    asset.presets = readPresets(object, "presets");
    asset.universal = readPresets(object, "universal");
    return asset;
  } catch (const std::exception& failure) {
    if (error != nullptr) *error = QString::fromUtf8(failure.what());
    return std::nullopt;
  }
}

}  // namespace zelmor
