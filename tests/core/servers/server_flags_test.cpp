/*
 * Follows a flag image from its path to its bytes. The first request for a path returns nothing
 * and starts a disk read; when the disk gives no image, a download follows, and its result is held
 * in memory and written to the cache folder. ServerFlags keeps this state in static members, so
 * the tests watch its sets and its load counter while runUntil drives the pending work. The
 * fixture adds helpers that seed and read the cache folder and wait for a single path.
 */
#include "core/servers/server_flags.h"

#include <QDir>
#include <QFile>

#include "tests/core/servers/servers_fixture.h"

namespace {

using namespace std::chrono_literals;
using zelmor::Server;
using zelmor::ServerFlags;
using zelmor::ServerPtr;
using zelmor::testing::FakeHttpClient;

// Twenty bytes, so that left(9) and left(8) can cut it on either side of the shortest PNG
// accepted.
const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D4948445200000001");
const QString swedish = QStringLiteral("/flags/se.png");

// Outer slashes are trimmed first, then each other refused UTF-16 unit becomes one underscore:
// "//a b/c-d.png/" is cut to "a b/c-d.png" and ends as "a_b_c_d.png". The two flag letters outside
// the BMP take four units, which with the slash before them make five underscores.
TEST(ServerFlagsFileName, KeepsLettersNumbersDotsAndEqualsSignsAndNoOuterSlashes) {
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("/flags/br.png"), QStringLiteral("flags_br.png")},
      {QStringLiteral("//a b/c-d.png/"), QStringLiteral("a_b_c_d.png")},
      {QStringLiteral("flags/de.png?v=2"), QStringLiteral("flags_de.png_v=2")},
      {QStringLiteral("/flags/Ü٣.png"), QStringLiteral("flags_Ü٣.png")},      // a letter and an Arabic digit
      {QStringLiteral("/f/\U0001F1F8\U0001F1EA"), QStringLiteral("f_____")},  // two surrogate pairs
      {QStringLiteral("/flags/../../x"), QStringLiteral("flags_.._.._x")},
      {QStringLiteral("///"), QString()},
      {QStringLiteral("/./"), QStringLiteral(".")},
      {QStringLiteral(".."), QStringLiteral("..")},
  };
  for (const auto& [path, name] : rows)
    EXPECT_EQ(ServerFlags::fileName(path), name) << path.toStdString();
}

// A signature alone is not enough: at least one byte must follow it, so 9 bytes pass and 8 fail
// for PNG, 4 and 3 for JPEG, 13 and 12 for WebP. The RIFF rows give their length because the
// constructor would otherwise stop at the first zero byte.
TEST(ServerFlagsIsImage, KnowsPngJpegAndWebpByTheirFirstBytes) {
  const std::pair<QByteArray, bool> rows[] = {
      {png.left(9), true},
      {png.left(8), false},
      {QByteArray::fromHex("FFD8FFE0"), true},
      {QByteArray::fromHex("FFD8FF"), false},
      {QByteArray("RIFF\0\0\0\0WEBPV", 13), true},
      {QByteArray("RIFF\0\0\0\0WEBP", 12), false},
      {QByteArray("RIFF\0\0\0\0AVI LIST", 16), false},
      {QByteArray("GIF89a\1\0\1\0\0\0\0"), false},
      {QByteArray("<html>not found</html>"), false},
      {QByteArray(), false},
  };
  for (const auto& [bytes, image] : rows)
    EXPECT_EQ(ServerFlags::isImage(bytes), image) << bytes.toHex().toStdString();
}

class ServerFlagsTest : public zelmor::testing::ServersFixture {
protected:
  // Takes a name that has already been through fileName, not a flag path.
  QString cacheFile(const QString& name) const { return _temp + QStringLiteral("/ServerFlags/") + name; }

  // Must return void, as the ASSERT macros need; a failure in here leaves only this helper, and
  // the calling test runs on.
  void writeCache(const QString& name, const QByteArray& bytes) const {
    ASSERT_TRUE(QDir().mkpath(_temp + QStringLiteral("/ServerFlags")));
    QFile file(cacheFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // A file that cannot be opened reads as empty, so a comparison with the expected image fails
  // with a plain mismatch.
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Counts the images that arrived in memory, from disk or from the network; failed loads leave it
  // as it was.
  static qint64 loaded() { return ServerFlags::loaded().value(); }

  // Until the path's loading has ended, with an image or without.
  bool settle(const QString& path) {
    // The counter is needed beside _diskDone because an image found on disk leaves that set empty.
    // It covers all paths, so wait for one path at a time, and call this before the loop has run
    // the loading: a rise that came earlier is not seen.
    const qint64 before = loaded();
    return runUntil([&path, before] {
      return ServerFlags::_triedDisk().contains(path) && !ServerFlags::_inFlight().contains(path) &&
             (ServerFlags::_diskDone().contains(path) || loaded() > before);
    });
  }

  // A null flag leaves the member out altogether. Going through fromJson gives the servers the
  // same parsing as a real list.
  static ServerPtr withFlag(const std::string& host, const std::string& country, const char* flag) {
    Json extra = Json::object();
    if (flag) extra["flag"] = flag;
    return Server::fromJson(server(host, "City", country, extra));
  }
};

// The counter is still 0 right after the call because the read only finishes while runUntil is
// running. A hit on disk must cost no request.
TEST_F(ServerFlagsTest, TheFirstRequestStartsTheDiskReadAndACachedImageComesFromDisk) {
  writeCache(QStringLiteral("flags_se.png"), png);
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
  EXPECT_EQ(ServerFlags::_triedDisk(), QSet<QString>{swedish});
  EXPECT_EQ(loaded(), 0);
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(ServerFlags::image(swedish), png);
  EXPECT_EQ(requests(), 0u);
  EXPECT_TRUE(ServerFlags::_diskDone().isEmpty());
}

TEST_F(ServerFlagsTest, ADownloadAsksForThePathWithoutOneLeadingSlashAndIsCached) {
  answer(png);
  // Only one slash is dropped before the path is joined to the base with a slash: "//cdn/jp.png"
  // becomes "/cdn/jp.png" and is asked for as base + "//cdn/jp.png".
  const std::pair<QString, QString> rows[] = {
      {swedish, firstBase + QStringLiteral("/flags/se.png")},
      {QStringLiteral("flags/fi.png"), firstBase + QStringLiteral("/flags/fi.png")},
      {QStringLiteral("//cdn/jp.png"), firstBase + QStringLiteral("//cdn/jp.png")},
  };
  for (const auto& [path, url] : rows) {
    const std::size_t before = requests();
    EXPECT_EQ(ServerFlags::image(path), std::nullopt);
    ASSERT_TRUE(settle(path));
    EXPECT_EQ(ServerFlags::image(path), png);
    // Measured against the count before this path, so the second image call, answered from memory,
    // must add nothing.
    ASSERT_EQ(requests(), before + 1);
    EXPECT_EQ(_http->sentUrls().back(), url);
    EXPECT_EQ(read(cacheFile(ServerFlags::fileName(path))), png);
  }
  EXPECT_EQ(loaded(), 3);
  // No half-written file is left beside the images.
  EXPECT_EQ(QDir(_temp + QStringLiteral("/ServerFlags")).entryList(QDir::Files).size(), 3);
}

// Cached bytes go through the image check as well, so a stored HTML page leads to one download
// that overwrites the file.
TEST_F(ServerFlagsTest, ACachedFileThatIsNotAnImageIsReplacedByAFreshDownload) {
  writeCache(QStringLiteral("flags_se.png"), "<html>blocked</html>");
  answer(png);
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(ServerFlags::image(swedish), png);
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(read(cacheFile(QStringLiteral("flags_se.png"))), png);
}

TEST_F(ServerFlagsTest, OneDownloadPerPathAtATime) {
  // The answer takes a second, which leaves the download open while the same path is asked for
  // again.
  _http->script(firstBase, {FakeHttpClient::answer(200, png, 1s)});
  const std::vector<ServerPtr> twoSwedes{withFlag("sto1", "Sweden", "/flags/se.png"),
                                         withFlag("got1", "SE", "/flags/se.png")};
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
  // Waits for the download stage; without this the repeated calls could fall into the disk read
  // and prove nothing about downloads.
  ASSERT_TRUE(runUntil([] { return ServerFlags::_inFlight().contains(swedish); }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
    ServerFlags::prefetch(twoSwedes);
  }
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(requests(), 1u);
  ServerFlags::prefetch(twoSwedes);  // held in memory: nothing more to load
  EXPECT_EQ(requests(), 1u);
}

TEST_F(ServerFlagsTest, AFailedDownloadIsTriedAgainAtTheNextRequestOnly) {
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);  // every base refuses
  ASSERT_TRUE(settle(swedish));
  const std::size_t firstTry = requests();
  // With every base refusing, one failed load costs five requests in all.
  EXPECT_EQ(firstTry, 5u);
  // An hour passes without a new request: a failure sets no retry timer.
  _clock.advance(1h);
  EXPECT_EQ(requests(), firstTry);

  answer("<html>blocked</html>");  // a body that is no image is dropped too
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
  ASSERT_TRUE(runUntil([] { return ServerFlags::_inFlight().isEmpty(); }));
  // One more request, not five: a body that is no image ends the try instead of moving on to the
  // next base.
  EXPECT_EQ(requests(), firstTry + 1);
  EXPECT_EQ(loaded(), 0);
  EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("flags_se.png"))));

  answer(png);
  // A failed path is not held, so prefetch may start it again just as image does.
  ServerFlags::prefetch({withFlag("sto1", "Sweden", "/flags/se.png")});
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(requests(), firstTry + 2);
}

TEST_F(ServerFlagsTest, AWebpOfThirteenBytesIsAnImageAndAnOversizedBodyIsNot) {
  const QByteArray webp("RIFF\0\0\0\0WEBPV", 13);
  answer(webp);
  ServerFlags::image(QStringLiteral("/flags/fi.webp"));
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(ServerFlags::image(QStringLiteral("/flags/fi.webp")), webp);

  // Starts like a valid PNG but is 20 bytes over the limit, so size is the only ground for
  // refusing it.
  answer(png + QByteArray(ServerFlags::maxImageBytes, '\0'));
  ServerFlags::image(swedish);
  ASSERT_TRUE(settle(swedish));
  EXPECT_EQ(loaded(), 1);
  EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("flags_se.png"))));
}

// The cache folder cannot be made where a file already stands. The failed write must neither lose
// the downloaded image nor remove that file.
TEST_F(ServerFlagsTest, AFolderThatRefusesWritesStillGivesTheImageFromMemory) {
  QFile blocker(_temp + QStringLiteral("/ServerFlags"));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  answer(png);
  EXPECT_EQ(ServerFlags::image(swedish), std::nullopt);
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(ServerFlags::image(swedish), png);
  EXPECT_TRUE(QFileInfo(_temp + QStringLiteral("/ServerFlags")).isFile());
}

// These paths shorten to "", "." and "..", which inside the cache folder would mean the folder
// itself or its parent, so they skip the disk in both directions.
TEST_F(ServerFlagsTest, NamesThatWouldBeTheFolderOrItsParentStayInMemory) {
  answer(png);
  const QStringList paths{QStringLiteral("/"), QStringLiteral("/./"), QStringLiteral("//..")};
  for (const QString& path : paths) {
    EXPECT_EQ(ServerFlags::image(path), std::nullopt);
    ASSERT_TRUE(settle(path));
    EXPECT_EQ(ServerFlags::image(path), png);
  }
  EXPECT_EQ(loaded(), 3);
  // Nothing was read from or written to the disk: not even the cache folder was made.
  EXPECT_FALSE(QFileInfo::exists(_temp + QStringLiteral("/ServerFlags")));
  EXPECT_EQ(QDir(_temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  // The next process downloads them again.
  ServerFlags::resetForTesting();
  ServerFlags::image(QStringLiteral("//.."));
  ASSERT_TRUE(settle(QStringLiteral("//..")));
  // Three first downloads and one repeat after the reset, which emptied the memory.
  EXPECT_EQ(requests(), 4u);
}

TEST_F(ServerFlagsTest, PrefetchLoadsOnlyTheFlagsThatDoNotShipAndAreNotHeld) {
  answer(png);
  // The first seven servers resolve to countries whose flags ship with the app, also when written
  // as "USA" or "UK"; "nof1" has no path to load. Only the Swedish path is left to start a disk
  // read.
  ServerFlags::prefetch({withFlag("fra1", "DE", "/flags/de.png"),
                         withFlag("ams1", "Netherlands", "/flags/nl.png"),
                         withFlag("nyc1", "USA", "/flags/us.png"), withFlag("lon1", "UK", "/flags/gb.png"),
                         withFlag("tor1", "Canada", "/flags/ca.png"), withFlag("sin1", "SG", "/flags/sg.png"),
                         withFlag("syd1", "Australia", "/flags/au.png"), withFlag("nof1", "FR", nullptr),
                         withFlag("sto1", "Sweden", "/flags/se.png")});
  EXPECT_EQ(ServerFlags::_triedDisk(), QSet<QString>{swedish});
  ASSERT_TRUE(runUntil([] { return loaded() == 1; }));
  EXPECT_EQ(requests(), 1u);
}

}  // namespace
