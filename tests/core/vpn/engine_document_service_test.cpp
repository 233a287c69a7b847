// The app's proxy-engine documents through VpnChannel::start to a real `brenvik run`, whose simulated
// engine loads each one as an engine would.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/app_config.h"
#include "core/app_log.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop/vpn_channel.h"
#include "core/desktop_settings.h"
#include "core/platform/preferences.h"
#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/core/desktop/live_service_fixture.h"
#include "tests/core/desktop/service_process.h"
#include "tests/core/vpn/engine_document_cases.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/param_name.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_probe.h"

namespace {

using nlohmann::json;
using zelmor::AppLog;
using zelmor::DesktopSettings;
using zelmor::Preferences;
using zelmor::TunnelServiceClient;
using zelmor::VpnChannel;
using zelmor::XrayConfig;
using zelmor::testing::ServiceProcess;

// Each case starts and stops its own document against the running service, and the outcome is read
// back from the service's own state instead of from what start() returns.
class EngineDocumentServiceTest : public zelmor::testing::LiveServiceFixture<
                                      ::testing::TestWithParam<zelmor::testing::EngineDocumentCase>> {
protected:
  // The routing hook is static and build() sets it, so it would outlive the test and shape
  // documents built by the next one. It is cleared before the fixture's own teardown.
  void TearDown() override {
    XrayConfig::routingHook = nullptr;
    LiveServiceFixture::TearDown();
  }

  // An answer without a state gives "?" and a missing answer gives "no answer", so both fail the
  // comparison with a readable value.
  std::string tunnelState() {
    const std::optional<json> diag = run(TunnelServiceClient::diag());
    return diag ? diag->value("state", std::string("?")) : std::string("no answer");
  }
};

TEST_P(EngineDocumentServiceTest, ConnectsThenStops) {
  run(VpnChannel::start(GetParam().build()));
  EXPECT_EQ(tunnelState(), "connected");
  EXPECT_TRUE(serviceLines().filter(QStringLiteral("start failed")).isEmpty())
      << serviceLines().join(QLatin1Char('\n')).toStdString();
  run(VpnChannel::stop());
  EXPECT_EQ(tunnelState(), "disconnected");
}

INSTANTIATE_TEST_SUITE_P(XrayConfig, EngineDocumentServiceTest,
                         ::testing::ValuesIn(zelmor::testing::engineDocumentCases()),
                         [](const auto& info) { return zelmor::testing::paramName(info.param.name); });

using EngineDocumentRefusalTest = EngineDocumentServiceTest;

TEST_F(EngineDocumentRefusalTest, ARuleToAnUnknownTagIsRefusedByTheEngineAndTheClientLogsIt) {
  // The position is fixed: case 7 must keep a routing, and at() throws if the list gets shorter.
  const zelmor::testing::EngineDocumentCase routed = zelmor::testing::engineDocumentCases().at(7);
  ASSERT_TRUE(routed.routing);
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(routed.build().toStdString());
  // Only the last rule's target changes, to a tag that no outbound has. back() needs at least one
  // rule in the document.
  document["routing"]["rules"].back()["outboundTag"] = "nowhere";
  run(VpnChannel::start(QString::fromStdString(document.dump())));
  EXPECT_EQ(tunnelState(), "disconnected");
  const QStringList failed = serviceLines().filter(QStringLiteral("start failed: "));
  // Exactly one line, so a second attempt or a repeated report would fail here too.
  ASSERT_EQ(failed.size(), 1) << serviceLines().join(QLatin1Char('\n')).toStdString();
  // filter() matches anywhere in a line, so this pins the text to the line's start.
  EXPECT_TRUE(failed[0].startsWith(QStringLiteral("start failed: ")));
  EXPECT_TRUE(failed[0].contains(QStringLiteral("\"nowhere\""))) << failed[0].toStdString();
}

}  // namespace
