// The explainer against a real `brenvik run` on a socket of the test's own, and with no service.
#include "core/vpn/vpn_permission.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "tests/support/manual_clock.h"
#include "core/platform/preferences.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/desktop/service_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using zelmor::testing::ManualClock;
using zelmor::Preferences;
using zelmor::RemoteConfig;
using zelmor::TunnelServiceClient;
using zelmor::VpnPermission;
using zelmor::testing::ScopedEnv;
using zelmor::testing::ServiceProcess;
using zelmor::testing::spinUntil;
using zelmor::testing::TaskProbe;

const QString explainedKey = QStringLiteral("vpn.permissionExplained");

// Gives each test its own preferences file, socket and freshly reset singletons. The service
// process is only constructed here; a test that wants it running calls start() itself, and until
// then the client finds nobody answering.
class VpnPermissionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _service.emplace(ZELMOR_BRENVIK_PATH, _dir.path().toStdString());
    // Set before the client is reset, so that a client made afterwards looks for this test's
    // socket.
    _pipeEnv.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_service->socketPath()));
    Preferences::resetForTesting(_dir.filePath(QStringLiteral("preferences.json")));
    RemoteConfig::resetForTesting();
    // Loaded after Preferences has moved to the temporary file, because the remote config is read
    // from there.
    RemoteConfig::load();
    TunnelServiceClient::resetForTesting();
  }
  void TearDown() override {
    // The client goes before the service it may be connected to.
    TunnelServiceClient::resetForTesting();
    _service.reset();
    RemoteConfig::resetForTesting();
    Preferences::resetForTesting();
  }

  // Spins until the task finishes. On a timeout it returns false without touching the missing
  // value, but the EXPECT_TRUE has already failed the test, so an EXPECT_FALSE around run() can't
  // hide a hang.
  bool run(QCoro::Task<bool> task) {
    TaskProbe<bool> probe(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return probe.done(); }));
    return probe.done() && *probe.value();
  }

  ManualClock _clock;
  // Declared before the service, so the directory is removed only after the service object is
  // destroyed.
  QTemporaryDir _dir;
  std::optional<ServiceProcess> _service;
  std::optional<ScopedEnv> _pipeEnv;
};

TEST_F(VpnPermissionTest, AServiceThatAnswersServesTheExplainersPurposeForGood) {
  ASSERT_TRUE(_service->start()) << _service->output();
  EXPECT_FALSE(run(VpnPermission::explained()));
  // This call has a side effect: when the service answers, it stores the explained flag, which is
  // why explained() turns from false to true around it.
  EXPECT_FALSE(run(VpnPermission::needsExplainer()));
  EXPECT_EQ(Preferences::boolValue(explainedKey), true);
  EXPECT_TRUE(run(VpnPermission::explained()));

  // Once answered, never again: also while the service is gone.
  _service->stop();
  // Drops the client's state as well, which leaves the stored flag as the reason for the next
  // answer.
  TunnelServiceClient::resetForTesting();
  EXPECT_FALSE(run(VpnPermission::needsExplainer()));
}

TEST_F(VpnPermissionTest, WithoutTheServiceTheExplainerIsNeededOnEveryConnect) {
  // Repeated to show that asking without an answer stores nothing: a flag written in the first
  // round would turn the second one false.
  for (int connect = 0; connect < 3; ++connect) {
    SCOPED_TRACE(connect);
    EXPECT_TRUE(run(VpnPermission::needsExplainer()));
    EXPECT_FALSE(Preferences::contains(explainedKey));
  }
  // Until it answers.
  ASSERT_TRUE(_service->start()) << _service->output();
  EXPECT_FALSE(run(VpnPermission::needsExplainer()));
  EXPECT_EQ(Preferences::boolValue(explainedKey), true);
}

TEST_F(VpnPermissionTest, TheRemoteFlagOrAnEarlierExplanationTurnsItOff) {
  Preferences::setText(QStringLiteral("remoteConfig"),
                       QStringLiteral(R"({"flags":{"permissionExplainer":false}})"));
  // New text in the preferences takes effect through another load().
  RemoteConfig::load();
  EXPECT_FALSE(run(VpnPermission::needsExplainer()));
  // Switching the explainer off remotely doesn't mark it as explained, so it comes back below once
  // the flag is true.
  EXPECT_FALSE(Preferences::contains(explainedKey));

  Preferences::setText(QStringLiteral("remoteConfig"),
                       QStringLiteral(R"({"flags":{"permissionExplainer":true}})"));
  RemoteConfig::load();
  EXPECT_TRUE(run(VpnPermission::needsExplainer()));
  TaskProbe<> marked(VpnPermission::markExplained());
  // Checked without spinning: markExplained() has to finish within the call itself.
  ASSERT_TRUE(marked.done());
  EXPECT_TRUE(run(VpnPermission::explained()));
  EXPECT_FALSE(run(VpnPermission::needsExplainer()));  // no service, and still no explainer
}

}  // namespace
