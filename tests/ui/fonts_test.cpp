#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>

#include "ui/fonts.h"

namespace {

TEST(Fonts, BundledPoppinsIsRegistered) {
  EXPECT_EQ(zelmor::Fonts::install(), 4);
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Poppins")));
  EXPECT_EQ(zelmor::Fonts::install(), 4) << "a second call registers nothing new";
}

}  // namespace
