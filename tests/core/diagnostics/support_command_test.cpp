// `zelmor-core support` as a process against the demo world, without a keyring.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/core_command_environment.h"
#include "tests/support/dev_world_command_fixture.h"

namespace {

using zelmor::testing::coreCommandEnvironment;
using Json = nlohmann::ordered_json;

class SupportCommandTest : public zelmor::testing::DevWorldCommandFixture {
protected:
  // The command runs with an environment built from the same folder, so the test and the process
  // share this file.
  QString preferencesFile() const { return _dir.filePath(QStringLiteral("config/Zelmor/preferences.json")); }

  void answerPrivacy() {
    ASSERT_TRUE(QDir().mkpath(_dir.filePath(QStringLiteral("config/Zelmor"))));
    QFile file(preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Replaces the whole file, so an address saved by an earlier run is lost along with it.
    file.write(R"({"privacyAnswered": true})");
  }

  // A missing file reads as an empty object, so looking up a key gives the default instead of
  // failing.
  Json preferences() const {
    QFile file(preferencesFile());
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
  }

  std::pair<int, QString> run(const QStringList& options) {
    QProcess command;
    command.setProcessEnvironment(coreCommandEnvironment(_dir.path()));
    // The command's error stream goes straight to the test's own, which keeps the captured output
    // to the result line alone.
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    command.start(QStringLiteral(ZELMOR_CORE_PATH), QStringList{QStringLiteral("support")} + options);
    EXPECT_TRUE(command.waitForFinished(60'000));
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()).trimmed()};
  }
};

// The spaces around the address are deliberate: it has to be saved without them.
const QStringList ticketOptions{QStringLiteral("--reason"),     QStringLiteral("wont_connect"),
                                QStringLiteral("--email"),      QStringLiteral("  user@example.com "),
                                QStringLiteral("--message"),    QStringLiteral("It does not connect"),
                                QStringLiteral("--diagnostics")};

TEST_F(SupportCommandTest, SendsOnlyOnceThePrivacyQuestionIsAnsweredAndKeepsTheAddress) {
  // Exit code 1 means "not sent". The address is kept nevertheless, so the user need not type it
  // again.
  EXPECT_EQ(run(ticketOptions), std::make_pair(1, QStringLiteral("not sent")));
  EXPECT_EQ(preferences().value("support.email", ""), "user@example.com");

  answerPrivacy();
  const auto [code, output] = run(ticketOptions);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(output.startsWith(QStringLiteral("sent "))) << output.toStdString();
  // Five characters for "sent " and 36 for the ticket's id: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(output.size(), 5 + 36);
  // answerPrivacy() has overwritten the file, so the address can only come from the second run.
  EXPECT_EQ(preferences().value("support.email", ""), "user@example.com");
}

TEST_F(SupportCommandTest, AReasonOrAddressThePageWouldRefuseIsAUsageError) {
  // With the question answered, a refusal can only come from the options.
  answerPrivacy();
  // In turn: an unknown reason, an address without a dot in its domain, and an option without its
  // value.
  for (const QStringList& options :
       {QStringList{QStringLiteral("--reason"), QStringLiteral("angry"), QStringLiteral("--email"),
                    QStringLiteral("a@b.de"), QStringLiteral("--message"), QStringLiteral("x")},
        QStringList{QStringLiteral("--reason"), QStringLiteral("slow"), QStringLiteral("--email"),
                    QStringLiteral("a@b"), QStringLiteral("--message"), QStringLiteral("x")},
        QStringList{QStringLiteral("--reason"), QStringLiteral("slow"), QStringLiteral("--email")}}) {
    SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
    // Code 2 marks wrong usage, as opposed to 1 for a ticket that was not sent.
    EXPECT_EQ(run(options).first, 2);
  }
}

}  // namespace
