#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "core/desktop_settings.h"
#include "l10n/strings.h"
#include "tests/ui/desktop/home/home_fixture.h"
#include "ui/desktop/desktop_state.h"

namespace zelmor::testing {
namespace {

using Table = nlohmann::ordered_json;

const QString open = QStringLiteral("⟦");
const QString close = QStringLiteral("⟧");

// Every text of the table wrapped in marks, plural forms included.
void mark(Table& entry) {
  if (entry.is_string()) {
    entry = (open + QString::fromStdString(entry.get<std::string>()) + close).toStdString();
  } else if (entry.is_object()) {
    for (auto& [key, value] : entry.items())
      mark(value);
  }
}

// The home page and the flyout in a language whose every text is marked: whatever they show
// without a mark must be one of their own literals or data.
class HomeTextsTest : public HomeFixture {
protected:
  void SetUp() override {
    HomeFixture::SetUp();
    QFile english(QStringLiteral(":/assets/l10n/en.json"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    Table table = Table::parse(english.readAll().toStdString());
    mark(table);
    QFile marked(_dir.filePath(QStringLiteral("en.json")));
    ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
    marked.write(QByteArray::fromStdString(table.dump()));
    marked.close();
    Strings::resetForTesting(_dir.path());
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    ASSERT_TRUE(Strings::text(QStringLiteral("VPN.connect")).startsWith(open));
    list({server("de-1", "Berlin", {"vless"}, "DE")});
    Region::setHomeInfo(
        ConnectionInfo{QStringLiteral("198.51.100.4"), QStringLiteral("Berlin"), {}, {}, {}, {}, {}});
  }

  void TearDown() override {
    HomeFixture::TearDown();
    Strings::resetForTesting();
  }

  // Checks the texts of both views in the state at hand.
  void expectMarked(const char* state) {
    SCOPED_TRACE(state);
    const ServerPtr berlin = byHost(QStringLiteral("de-1"));
    // The views' literals and the data they show.
    const QStringList allowed = {QStringLiteral("Ctrl+R"),
                                 QStringLiteral("Alt+S"),
                                 QStringLiteral("Enter"),
                                 QStringLiteral("Zelmor"),
                                 QStringLiteral("Wi-Fi"),
                                 QStringLiteral("IP"),
                                 DesktopSettings::hotkeyLabel(),
                                 berlin->cityName(),
                                 berlin->location,
                                 QStringLiteral("DE")};
    // Innermost first: a text filled into another is marked inside its marks.
    static const QRegularExpression markedPart(QStringLiteral("⟦[^⟦⟧]*⟧"));
    static const QRegularExpression rest(QStringLiteral("^[\\s\\d:.,·…—•()+\\-]*$"));
    const QStringList texts = shownTexts(page()) + shownTexts(flyout());
    EXPECT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
      QString left = text;
      for (QString before; before != left;) {
        before = left;
        left.remove(markedPart);
      }
      for (const QString& literal : allowed)
        left.remove(literal);
      EXPECT_TRUE(rest.match(left).hasMatch()) << "not from a text key: " << text.toStdString();
    }
  }
};

TEST_F(HomeTextsTest, EveryShownTextComesFromTheTextsButTheLiteralsAndData) {
  page();
  flyout();
  expectMarked("idle");
  connectToEnd();  // no service answers
  ASSERT_EQ(controller().lastFailure(), ConnectFailure::permissionDenied);
  expectMarked("service down");

  // One server: one failed start ends the run.
  service({Start::error(), Start::staysConnecting(), Start::ok()});
  connectToEnd();
  ASSERT_EQ(controller().lastFailure(), ConnectFailure::unreachable);
  expectMarked("blocked");

  TaskProbe<> run(controller().connect());
  settle();
  ASSERT_TRUE(controller().busy());
  expectMarked("connecting");
  TaskProbe<> stop(controller().disconnect());
  ASSERT_TRUE(runUntil([&] { return stop.done() && run.done(); }));

  connectToEnd();
  ASSERT_TRUE(tunnelUp(controller()));
  expectMarked("connected, before the exit lookup");
  LiveExit::setInfo(ConnectionInfo{QStringLiteral("203.0.113.9"), {}, {}, {}, {}, {}, {}});
  expectMarked("connected");
}

}  // namespace
}  // namespace zelmor::testing
