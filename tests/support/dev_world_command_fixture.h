#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/dev_world_process.h"

namespace zelmor::testing {

// A folder of the test's own with the demo world running from "world" and the app configuration
// that points at it in "zelmor.conf", where coreCommandEnvironment has a zelmor-core process look.
class DevWorldCommandFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
    ASSERT_TRUE(_world.writeAppConfig(_dir.filePath(QStringLiteral("zelmor.conf"))));
  }

  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  QTemporaryDir _dir;
  DevWorldProcess _world;
};

}  // namespace zelmor::testing
