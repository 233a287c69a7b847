#pragma once

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "l10n/strings.h"
#include "tests/ui/shown_texts.h"

namespace zelmor::testing {

// A language whose every text is marked, so that a view's shown texts can be told from literals:
// whatever a view shows outside the marks must be one of its literals or data.
class MarkedTexts {
public:
  // Writes the marked English table into `folder` and loads it.
  static void load(const QDir& folder) {
    QFile english(QStringLiteral(":/assets/l10n/en.json"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    nlohmann::ordered_json table = nlohmann::ordered_json::parse(english.readAll().toStdString());
    mark(table);
    QFile marked(folder.filePath(QStringLiteral("en.json")));
    ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
    marked.write(QByteArray::fromStdString(table.dump()));
    marked.close();
    Strings::resetForTesting(folder.path());
    QCoro::waitFor(Strings::load(QStringLiteral("en")));
    ASSERT_TRUE(Strings::text(QStringLiteral("VPN.connect")).startsWith(QStringLiteral("⟦")));
  }

  // Every shown text is marked but the allowed literals and data.
  static void expectMarked(const QWidget& root, const QStringList& allowed) {
    expectMarked(shownTexts(root), allowed);
  }
  static void expectMarked(const QStringList& texts, const QStringList& allowed) {
    static const QRegularExpression markedPart(QStringLiteral("⟦[^⟦⟧]*⟧"));
    static const QRegularExpression rest(QStringLiteral("^[\\s\\d:.,·…—•/()+\\-]*$"));
    EXPECT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
      QString left = text;
      // Innermost first: a text filled into another is marked inside its marks.
      for (QString before; before != left;) {
        before = left;
        left.remove(markedPart);
      }
      for (const QString& literal : allowed)
        left.remove(literal);
      EXPECT_TRUE(rest.match(left).hasMatch()) << "not from a text key: " << text.toStdString();
    }
  }

private:
  static void mark(nlohmann::ordered_json& entry) {
    if (entry.is_string()) {
      entry = (QStringLiteral("⟦") + QString::fromStdString(entry.get<std::string>()) + QStringLiteral("⟧"))
                  .toStdString();
    } else if (entry.is_object()) {
      for (auto& [key, value] : entry.items())
        mark(value);
    }
  }
};

}  // namespace zelmor::testing
