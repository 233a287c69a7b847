// The preset asset the app ships, read from the app's resources as the store reads it.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "core/split/split_preset_asset.h"
#include "core/split/split_tunneling.h"
#include "service/common/ip_prefix.h"
#include "tests/core/app_test_folder.h"

namespace {

using zelmor::SplitMode;
using zelmor::SplitPreset;
using zelmor::SplitService;
using zelmor::SplitTunneling;

// The store is static and shared by the whole process, so it is reset on both sides of each test;
// otherwise presets loaded elsewhere could stand in for the shipped ones.
class ShippedPresets : public ::testing::Test {
protected:
  void SetUp() override {
    SplitTunneling::resetForTesting();
    // Loading is a coroutine; the tests read the presets right away, so the fixture waits until it
    // has finished.
    QCoro::waitFor(SplitTunneling::load());
  }
  void TearDown() override { SplitTunneling::resetForTesting(); }
  zelmor::testing::AppTestFolder _folder;
};

TEST_F(ShippedPresets, TheDefaultCountrysFileLoadsWhole) {
  QString error;
  // Read a second time without the store, because the store offers no presets when an asset is bad
  // and the reason would be lost. Here the error text reaches the failure message.
  const auto asset = zelmor::SplitPresetAsset::read(QStringLiteral(":/assets/split/RU.json"), &error);
  ASSERT_TRUE(asset) << error.toStdString();
  // Equal sizes show that the store took over every entry that was read.
  EXPECT_EQ(SplitTunneling::presets().size(), asset->presets.size());
  EXPECT_EQ(SplitTunneling::universal().size(), asset->universal.size());
  EXPECT_FALSE(SplitTunneling::presetsFor(SplitMode::except).empty());
  EXPECT_FALSE(SplitTunneling::presetsFor(SplitMode::only).empty());
  EXPECT_FALSE(SplitTunneling::universalFor(SplitMode::except).empty());
}

TEST_F(ShippedPresets, IdsAreUniqueIconsKnownTitlesGivenDomainsNormalAndRangesExact) {
  QSet<QString> icons;
  for (const char* icon : {"card", "building", "bag", "antenna", "people", "play", "car", "lock", "sparkles",
                           "wifi", "video", "gamepad", "globe"})
    icons.insert(QString::fromLatin1(icon));
  // Both sets span the country presets and the universal ones. The settings keep switched-off
  // services by their bare id, so an id used in two presets could not tell the two apart.
  QSet<QString> presetIds;
  QSet<QString> serviceIds;
  // Points into the store's own lists, which stay as they are because nothing here reloads or
  // resets the store.
  std::vector<const SplitPreset*> all;
  for (const SplitPreset& preset : SplitTunneling::presets())
    all.push_back(&preset);
  for (const SplitPreset& preset : SplitTunneling::universal())
    all.push_back(&preset);
  for (const SplitPreset* preset : all) {
    SCOPED_TRACE(preset->id.toStdString());
    EXPECT_FALSE(presetIds.contains(preset->id));
    presetIds.insert(preset->id);
    EXPECT_TRUE(icons.contains(preset->icon)) << preset->icon.toStdString();
    EXPECT_FALSE(preset->modes.empty());
    for (const char* language : {"en", "ru"}) {
      // A title is an ordered list of language and text pairs, not a map, so it has to be
      // searched.
      const auto found = std::find_if(preset->title.begin(), preset->title.end(), [&](const auto& entry) {
        return entry.first == QLatin1String(language);
      });
      EXPECT_TRUE(found != preset->title.end() && !found->second.isEmpty()) << language;
    }
    EXPECT_FALSE(preset->services.empty());
    for (const SplitService& service : preset->services) {
      SCOPED_TRACE(service.id.toStdString());
      EXPECT_FALSE(serviceIds.contains(service.id));
      serviceIds.insert(service.id);
      EXPECT_FALSE(service.title.isEmpty());
      // A service may have only domains or only ranges, but with neither it would route nothing.
      EXPECT_FALSE(service.domains.isEmpty() && service.cidrs.isEmpty());
      // A set drops repeats, so equal sizes mean that no domain is listed twice.
      EXPECT_EQ(QSet<QString>(service.domains.begin(), service.domains.end()).size(), service.domains.size());
      for (const QString& domain : service.domains)
        EXPECT_EQ(SplitTunneling::normalizeDomain(domain), domain);
      for (const QString& cidr : service.cidrs) {
        const auto prefix = brenvik::IpPrefix::parse(cidr.toStdString());
        ASSERT_TRUE(prefix) << cidr.toStdString();
        EXPECT_EQ(prefix->masked().toString(), cidr.toStdString());  // no host bits
      }
    }
  }
}

TEST_F(ShippedPresets, TheLocalNetworkIsUniversalForTheExceptModeAndHoldsTheFiveLanRanges) {
  const auto found =
      std::find_if(SplitTunneling::universal().begin(), SplitTunneling::universal().end(),
                   [](const SplitPreset& preset) { return preset.id == SplitPreset::localNetworkId; });
  // Checked first, as `found` is dereferenced from here on.
  ASSERT_NE(found, SplitTunneling::universal().end());
  EXPECT_EQ(found->modes, std::set<SplitMode>{SplitMode::except});
  QStringList ranges;
  for (const SplitService& service : found->services) {
    EXPECT_TRUE(service.domains.isEmpty());
    // Joins the ranges of all services in order, so the test fixes their sequence but not how they
    // are divided among services.
    ranges << service.cidrs;
  }
  EXPECT_EQ(ranges, QStringList({QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"),
                                 QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16"),
                                 QStringLiteral("224.0.0.0/4")}));
  // The id belongs to the universal list alone; a country file repeating it would give two presets
  // the same stored id.
  for (const SplitPreset& preset : SplitTunneling::presets())
    EXPECT_NE(preset.id, SplitPreset::localNetworkId);
}

}  // namespace
