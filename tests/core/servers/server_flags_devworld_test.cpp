// The demo world's flag images: the PNGs the build rendered, or a data folder's own, and nothing
// outside the flag folder.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/servers/server_flags.h"
#include "tests/support/dev_world_process.h"

namespace {

using zelmor::ServerFlags;

// Runs the demo world as a separate process for each test. The tests start it themselves, since
// one of them must prepare a data folder first.
class ServerFlagsDevWorldTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(_dir.isValid()); }
  void TearDown() override { EXPECT_TRUE(_world.stop()); }

  // GET of a raw path on the first plain-HTTP base.
  httplib::Result get(const std::string& path) {
    // Paths go out exactly as written. Encoding them in the client would change the escapes that
    // the refusal cases below are made of.
    httplib::Client client(_world.bases().at(1).toStdString());
    client.set_url_encode(false);
    return client.Get(path, {{"Authorization", _world.token().toStdString()}});
  }

  // The file is closed when the function returns, so its bytes are on disk before the world
  // starts.
  static void write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir _dir;
  zelmor::testing::DevWorldProcess _world;
};

TEST_F(ServerFlagsDevWorldTest, ServesTheFlagsTheBuildRenderedForCountriesWhoseFlagDoesNotShip) {
  ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world"))));
  // Compares against the build's own output, whose folder is compiled in, so the world must pass
  // the image on byte for byte.
  QFile rendered(QStringLiteral(ZELMOR_DEVWORLD_FLAGS "/se.png"));
  ASSERT_TRUE(rendered.open(QIODevice::ReadOnly));
  const httplib::Result swedish = get("/flags/se.png");
  ASSERT_TRUE(swedish);
  EXPECT_EQ(swedish->status, 200);
  EXPECT_EQ(swedish->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(QByteArray::fromStdString(swedish->body), rendered.readAll());
  EXPECT_TRUE(ServerFlags::isImage(QByteArray::fromStdString(swedish->body)));
  // Germany's flag ships with the app: the world has none to give.
  EXPECT_EQ(get("/flags/de.png")->status, 404);
  // The same existing image without the token: 401 shows that flags need authorisation too.
  httplib::Client anonymous(_world.bases().at(1).toStdString());
  EXPECT_EQ(anonymous.Get("/flags/se.png")->status, 401);
}

TEST_F(ServerFlagsDevWorldTest, WithADataFolderServesItsFlagsAndNothingBesideThem) {
  const QString data = _dir.filePath(QStringLiteral("data"));
  // Not a whole image, just enough bytes to compare with the answer.
  const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
  write(data + QStringLiteral("/flags/xx.png"), png);
  write(data + QStringLiteral("/flags/sub/yy.png"), png);
  write(data + QStringLiteral("/secret.png"), png);
  // The data folder replaces the rendered flags, so se.png, served in the test above, is refused
  // below.
  ASSERT_TRUE(_world.start(_dir.filePath(QStringLiteral("world")), {QStringLiteral("--data"), data}));

  const httplib::Result own = get("/flags/xx.png");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(QByteArray::fromStdString(own->body), png);
  // secret.png and sub/yy.png do exist, so their 404 comes from refusing the path and not from a
  // missing file. Plain and escaped forms are both tried, because a check made before decoding
  // would miss the escaped ones. The last path begins with an existing name, which the encoded
  // null byte must not cut out.
  for (const char* path :
       {"/flags/se.png", "/flags/missing.png", "/flags/", "/flags/..", "/flags/..%2Fsecret.png",
        "/flags/%2E%2E%2Fsecret.png", "/flags/sub%2Fyy.png", "/flags/sub/yy.png", "/flags/../secret.png",
        "/flags/sub", "/flags/xx.png%00.txt"}) {
    const httplib::Result refused = get(path);
    // An answer has to arrive at all: a dropped connection would not count as a refusal.
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
  }
}

}  // namespace
