/*
 * Covers calls that leave through the "zelmor/vpn" method channel and calls that depend on the
 * tunnel service. The first kind is tested with no handler and then with one that records method
 * names and arguments; the second kind with a pipe path where no service listens.
 */
#include "core/desktop/vpn_channel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "core/desktop/tunnel_service_client.h"
#include "tests/support/scoped_env.h"

namespace {

using zelmor::MethodChannel;
using zelmor::MethodResult;
using zelmor::TunnelServiceClient;
using zelmor::VpnChannel;
using zelmor::testing::ScopedEnv;

TEST(VpnChannel, NativeCallsGoToTheVpnChannelAndNothingAnswersThemHere) {
  EXPECT_EQ(QCoro::waitFor(VpnChannel::share(QStringLiteral("Try Zelmor"))).kind,
            MethodResult::Kind::noHandler);
  EXPECT_EQ(QCoro::waitFor(VpnChannel::openVpnSettings()).kind, MethodResult::Kind::noHandler);

  QStringList methods;
  QVariant shared;
  MethodChannel::setHandlerForTesting(QStringLiteral("zelmor/vpn"),
                                      [&](const QString& method, const QVariant& arguments) {
                                        methods << method;
                                        if (method == QStringLiteral("share")) shared = arguments;
                                        return MethodResult::answer(true);
                                      });
  EXPECT_EQ(QCoro::waitFor(VpnChannel::share(QStringLiteral("Try Zelmor"))).kind,
            MethodResult::Kind::answered);
  QCoro::waitFor(VpnChannel::openVpnSettings());
  // The handler holds references to the two locals above, so it is taken out before they go out of
  // scope.
  MethodChannel::setHandlerForTesting(QStringLiteral("zelmor/vpn"), {});
  EXPECT_EQ(methods, QStringList({QStringLiteral("share"), QStringLiteral("openVpnSettings")}));
  EXPECT_EQ(shared.toMap(), (QVariantMap{{QStringLiteral("text"), QStringLiteral("Try Zelmor")}}));
}

TEST(VpnChannel, PreparedMeansTheServiceAnswers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The path lies in a fresh directory and nothing creates it, so no service can answer there.
  const ScopedEnv pipe("ZELMOR_PIPE", dir.filePath(QStringLiteral("absent")).toUtf8());
  TunnelServiceClient::resetForTesting();
  EXPECT_FALSE(QCoro::waitFor(VpnChannel::prepare()));
  EXPECT_FALSE(QCoro::waitFor(VpnChannel::isPrepared()));
  // Without a service, traffic reads as zero in both directions instead of failing.
  EXPECT_EQ(QCoro::waitFor(VpnChannel::traffic()), std::make_pair(qint64(0), qint64(0)));
  // Addresses are compared: both classes must hand out the very same object, so a listener on
  // either one sees the same changes.
  EXPECT_EQ(&VpnChannel::status(), &TunnelServiceClient::status());
  TunnelServiceClient::resetForTesting();
}

}  // namespace
