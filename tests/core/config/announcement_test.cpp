/*
 * Checks how a JSON list of announcements is read. An entry without a usable id or title is
 * dropped, while a bad optional member only counts as absent and leaves the rest of its entry in
 * place.
 */
#include "core/config/announcement.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

using zelmor::Announcement;
using Json = nlohmann::ordered_json;

TEST(Announcement, EntriesWithoutATextIdOrAValidTitleAreSkipped) {
  // A single object is not taken as a list of one.
  EXPECT_TRUE(Announcement::list(Json::parse(R"({"id":"a","title":"T"})")).empty());
  const std::vector<Announcement> list = Announcement::list(Json::parse(R"([
    {"id":"a","title":"First"},
    "b",
    {"id":7,"title":"Numbered"},
    {"title":"No id"},
    {"id":"c"},
    {"id":"d","title":""},
    {"id":"e","title":{"en":""}},
    {"id":"f","title":{"de":"Sechs"}}
  ])"));
  // Only "a" and "f" are left, in the order of the input. A title in one language is enough, even
  // if that is not English.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).id, QStringLiteral("a"));
  EXPECT_EQ(list.at(0).title.textFor(QStringLiteral("en")), QStringLiteral("First"));
  EXPECT_EQ(list.at(1).id, QStringLiteral("f"));
}

TEST(Announcement, OptionalMembersOfTheirTypesAndPriorityCutTowardZero) {
  // Fixes the local zone, since a time without an offset is read in it and the result would
  // otherwise depend on the machine.
  const zelmor::testing::ScopedEnv zone("TZ", QByteArray("Europe/Berlin"));
  const std::vector<Announcement> list = Announcement::list(Json::parse(R"([
    {"id":"a","title":"A","text":{"en":"Body"},"image":"promo.png","button":{"title":"Go","url":"https://x.example"},
     "audience":{"premium":true},"startsAt":"2026-03-01T10:00:00Z","endsAt":"2026-03-02T10:00:00",
     "repeat":"daily","priority":7.9},
    {"id":"b","title":"B","text":"","image":3,"button":"go","audience":[],"startsAt":"soon","endsAt":5,
     "repeat":1,"priority":"high"},
    {"id":"c","title":"C","priority":-2.5},
    {"id":"d","title":"D","priority":1e300}
  ])"));
  ASSERT_EQ(list.size(), 4u);
  const Announcement& a = list.at(0);
  EXPECT_EQ(a.text->textFor(QStringLiteral("en")), QStringLiteral("Body"));
  EXPECT_EQ(a.image, QStringLiteral("promo.png"));
  ASSERT_TRUE(a.button);
  EXPECT_EQ(a.button->title->textFor(QStringLiteral("en")), QStringLiteral("Go"));
  EXPECT_EQ(a.button->url, QStringLiteral("https://x.example"));
  EXPECT_EQ(a.audience->premium, true);
  EXPECT_EQ(a.startsAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  // Without an offset the time is local: 10:00 in Berlin is 09:00 UTC.
  EXPECT_EQ(a.endsAt, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
  EXPECT_EQ(a.repeat, QStringLiteral("daily"));
  // The fraction is cut, not rounded: 7.9 becomes 7 and, further down, -2.5 becomes -2.
  EXPECT_EQ(a.priority, 7);

  const Announcement& b = list.at(1);
  // Every optional member of "b" has the wrong type, is empty or is no date, yet the entry itself
  // stays.
  EXPECT_FALSE(b.text || b.image || b.button || b.audience || b.startsAt || b.endsAt);
  EXPECT_EQ(b.repeat, QString());
  EXPECT_EQ(b.priority, 0);
  EXPECT_EQ(list.at(2).priority, -2);
  // 1e300 does not fit into 64 bits and is held at the largest value.
  EXPECT_EQ(list.at(3).priority, std::numeric_limits<qint64>::max());
}

}  // namespace
