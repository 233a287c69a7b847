/*
 * Checks that installing the fonts makes their families available to Qt, can be repeated with the
 * same count, and leaves the weights that are drawn really present.
 */
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

using zelmor::Fonts;

TEST(Fonts, RegistersPoppinsRobotoAndTheIconFontOnce) {
  // Poppins in four weights, Roboto Regular, Medium and Bold, and the icon font.
  EXPECT_EQ(Fonts::install(), 8);
  const QStringList families = QFontDatabase::families();
  for (const QString& family : {Fonts::textFamily(), Fonts::placeholderFamily(), Fonts::iconFamily()}) {
    EXPECT_TRUE(families.contains(family)) << family.toStdString();
  }
  EXPECT_EQ(Fonts::install(), 8) << "a second call registers nothing new";
}

TEST(Fonts, RobotoComesInTheThreeWeightsThatAreDrawn) {
  // Installed here too, so the test also passes when run alone.
  Fonts::install();
  for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
    QFont font(Fonts::placeholderFamily());
    font.setWeight(weight);
    // QFontInfo describes the font Qt matched, not the one requested, so a substituted weight or
    // family shows up.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), Fonts::placeholderFamily());
    EXPECT_EQ(info.weight(), weight);
  }
}

}  // namespace
