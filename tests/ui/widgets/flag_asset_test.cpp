/*
 * Checks the lookup from a country code or English name to a flag code, and then that the
 * resources hold an image for each code listed. Lookup ignores case but needs the whole text to
 * match.
 */
#include "ui/widgets/flag_asset.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace {

using zelmor::flagAsset;

TEST(FlagAsset, GivesTheCarriedFlagOfACodeOrEnglishName) {
  // Both sides are optional, so absent text and empty text are separate rows that both give no
  // flag. GB and gb map to uk, the code used in the image's path. A lone "u" and the longer
  // "United States of America" show that neither a prefix nor an extended name counts.
  const std::pair<std::optional<QString>, std::optional<QString>> rows[] = {
      {QStringLiteral("GB"), QStringLiteral("uk")},
      {QStringLiteral("gb"), QStringLiteral("uk")},
      {QStringLiteral("uk"), QStringLiteral("uk")},
      {QStringLiteral("US"), QStringLiteral("us")},
      {QStringLiteral("usa"), QStringLiteral("us")},
      {QStringLiteral("USA"), QStringLiteral("us")},
      {QStringLiteral("United States"), QStringLiteral("us")},
      {QStringLiteral("DE"), QStringLiteral("de")},
      {QStringLiteral("germany"), QStringLiteral("de")},
      {QStringLiteral("NETHERLANDS"), QStringLiteral("nl")},
      {QStringLiteral("United Kingdom"), QStringLiteral("uk")},
      {QStringLiteral("Canada"), QStringLiteral("ca")},
      {QStringLiteral("sg"), QStringLiteral("sg")},
      {QStringLiteral("Australia"), QStringLiteral("au")},
      {QStringLiteral("FR"), std::nullopt},
      {QStringLiteral("France"), std::nullopt},
      {QStringLiteral("u"), std::nullopt},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral("United States of America"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, code] : rows)
    EXPECT_EQ(flagAsset(text), code) << text.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(FlagAsset, EveryCarriedFlagIsASquareImageInTheResourcesWithItsLicence) {
  // The order of the list is compared too, and a mismatch ends the test before the loop.
  ASSERT_EQ(
      zelmor::flagCodes(),
      (QStringList{QStringLiteral("de"), QStringLiteral("nl"), QStringLiteral("us"), QStringLiteral("uk"),
                   QStringLiteral("ca"), QStringLiteral("sg"), QStringLiteral("au")}));
  for (const QString& code : zelmor::flagCodes()) {
    const QString path = zelmor::flagAssetPath(code);
    EXPECT_EQ(path, QStringLiteral(":/assets/images/flag_%1.png").arg(code));
    const QImage image(path);
    // A QImage that cannot be loaded has size 0 x 0, so this also catches a missing or unreadable
    // resource.
    EXPECT_EQ(image.size(), QSize(132, 132)) << path.toStdString();
  }
  QFile licence(QStringLiteral(":/assets/images/flag-icons-LICENSE.txt"));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  EXPECT_TRUE(licence.readAll().contains("The MIT License"));
}

}  // namespace
