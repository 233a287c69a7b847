/*
 * Pins the version string of the build and requires a build number above zero.
 */
#include <gtest/gtest.h>

#include "core/platform/package_info.h"

namespace {

TEST(PackageInfo, CarriesTheVersionAndBuildNumberOfTheBuild) {
  EXPECT_EQ(zelmor::PackageInfo::version(), QStringLiteral("2.5.0"));
  EXPECT_GT(zelmor::PackageInfo::buildNumber(), 0);
}

}  // namespace
