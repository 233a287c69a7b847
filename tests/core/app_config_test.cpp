/*
 * Checks the settings in three situations: the built-in defaults, a file loaded over them, and the
 * search for that file. AppConfig keeps its values in static state, so the fixture resets it
 * around each test. A test writes a zelmor.conf into its own temporary folder, loads it and reads
 * the result through the static getters.
 */
#include "core/app_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/scoped_env.h"

namespace {

using zelmor::AppConfig;
using zelmor::testing::ScopedEnv;

class AppConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    AppConfig::resetForTesting();
  }
  void TearDown() override { AppConfig::resetForTesting(); }

  // Opening with WriteOnly truncates, so a second call in a test replaces the first content. The
  // file is closed on return, so the content is on disk before `load` reads it.
  QString write(const QByteArray& content) {
    const QString path = _dir.filePath(QStringLiteral("zelmor.conf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  QTemporaryDir _dir;
};

TEST_F(AppConfigTest, DefaultsHaveTheSpecifiedShapes) {
  const QStringList bases = AppConfig::apiBases();
  // A fatal assertion, because the lines below index into the list.
  ASSERT_EQ(bases.size(), 5);
  EXPECT_TRUE(bases[0].startsWith(QStringLiteral("https://")));
  for (qsizetype i = 1; i < bases.size(); ++i)
    EXPECT_TRUE(bases[i].startsWith(QStringLiteral("http://")));
  // For the token and the key only the length is pinned, so a new value of the same length passes.
  EXPECT_EQ(AppConfig::accessToken().size(), 153);
  EXPECT_EQ(AppConfig::analyticsApiKey().size(), 32);
  EXPECT_EQ(AppConfig::dnsServers(), QStringList({QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")}));
  EXPECT_EQ(AppConfig::peerPlatform(), QStringLiteral("windows"));
  EXPECT_TRUE(AppConfig::apiCaCertificates().isEmpty());
  EXPECT_TRUE(AppConfig::probeCaCertificates().isEmpty());
}

TEST_F(AppConfigTest, TheFileOverridesWhatItNamesAndSkipsWhatItCannotUse) {
  // Covers the parser's rules in one file: spaces around keys, values and list items are dropped,
  // and a comment, a line without an equals sign and an unknown key do not disturb the lines after
  // them.
  const QString path = write(
      "# demo world\n"
      "api.bases = http://127.0.0.1:4001, http://127.0.0.1:4002\n"
      "api.accessToken=secret-token\n"
      "  support.email =  help@demo.test  \n"
      "no equals sign here\n"
      "unknown.key = x\n"
      "web.address =\n"
      "dns.servers = 9.9.9.9,149.112.112.112\n"
      "probe.caCertificates = /tmp/world/ca.pem\n");
  AppConfig::load(path);
  EXPECT_EQ(AppConfig::apiBases(),
            QStringList({QStringLiteral("http://127.0.0.1:4001"), QStringLiteral("http://127.0.0.1:4002")}));
  EXPECT_EQ(AppConfig::accessToken(), QStringLiteral("secret-token"));
  EXPECT_EQ(AppConfig::supportEmail(), QStringLiteral("help@demo.test"));
  // The file names this key with an empty value, which leaves the default in place.
  EXPECT_EQ(AppConfig::webAddress(), QStringLiteral("https://zelmor.example"));
  EXPECT_EQ(AppConfig::dnsServers(),
            QStringList({QStringLiteral("9.9.9.9"), QStringLiteral("149.112.112.112")}));
  EXPECT_EQ(AppConfig::analyticsHost(), QStringLiteral("127.0.0.1:47444"));
  EXPECT_EQ(AppConfig::probeCaCertificates(), QStringLiteral("/tmp/world/ca.pem"));
  EXPECT_TRUE(AppConfig::apiCaCertificates().isEmpty());
}

TEST_F(AppConfigTest, TheLegalPagesLieBelowTheWebAddressUnlessTheFileNamesThem) {
  EXPECT_EQ(AppConfig::termsAddress(), QStringLiteral("https://zelmor.example/terms"));
  EXPECT_EQ(AppConfig::privacyAddress(), QStringLiteral("https://zelmor.example/privacy"));
  AppConfig::load(write("web.address = https://maker.test\n"));
  EXPECT_EQ(AppConfig::termsAddress(), QStringLiteral("https://maker.test/terms"));
  EXPECT_EQ(AppConfig::privacyAddress(), QStringLiteral("https://maker.test/privacy"));
  AppConfig::load(write("web.terms = https://legal.test/tos\nweb.privacy = https://legal.test/data\n"));
  EXPECT_EQ(AppConfig::termsAddress(), QStringLiteral("https://legal.test/tos"));
  EXPECT_EQ(AppConfig::privacyAddress(), QStringLiteral("https://legal.test/data"));
}

TEST_F(AppConfigTest, TheFileIsFoundThroughTheVariableElseInTheDataFolder) {
  const QString path = write("analytics.host = sink.test\n");
  {
    // The inner scope ends this override before the same variable is overridden again below.
    const ScopedEnv config("ZELMOR_CONFIG", path.toUtf8());
    EXPECT_EQ(AppConfig::defaultFilePath(), path);
    AppConfig::load();
    EXPECT_EQ(AppConfig::analyticsHost(), QStringLiteral("sink.test"));
  }
  const ScopedEnv config("ZELMOR_CONFIG", std::nullopt);
  const ScopedEnv local("LOCALAPPDATA", _dir.path().toUtf8());
  // The file written above lies directly in the temporary folder, not in its Zelmor subfolder, so
  // this path leads to no file.
  EXPECT_EQ(AppConfig::defaultFilePath(), _dir.filePath(QStringLiteral("Zelmor/zelmor.conf")));
  // Drops "sink.test" from the first load; otherwise the last check could not tell a kept default
  // from a leftover value.
  AppConfig::resetForTesting();
  AppConfig::load();  // no file there: the defaults stay
  EXPECT_EQ(AppConfig::analyticsHost(), QStringLiteral("127.0.0.1:47444"));
}

}  // namespace
