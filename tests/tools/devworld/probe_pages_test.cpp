/*
 * Fetches the captive-portal and download pages over real HTTP and checks status codes and body
 * sizes. The fixture mounts both sets of handlers on one server, whose loop blocks a second thread
 * while the test thread sends requests. Handlers go on and the port is bound before that thread
 * starts, so get() can rely on both.
 */
#include "tools/devworld/probe_pages.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

namespace {

using zelmor::devworld::ProbePages;

// The pages on a plain loopback server of the test's own, fetched with cpp-httplib's client.
class ProbePagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ProbePages::serveCaptive(_server);
    ProbePages::serveDownloads(_server);
    _port = _server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(_port, 0);
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // A server stopped before its loop runs would not stop at all.
    while (!_server.is_running())
      std::this_thread::yield();
  }
  void TearDown() override {
    _server.stop();
    _thread.join();
  }

  // The result is false when no response came at all, so the tests assert it before they read the
  // status or body.
  httplib::Result get(const std::string& path) {
    httplib::Client client("127.0.0.1", _port);
    return client.Get(path);
  }

  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

TEST_F(ProbePagesTest, TheDetectionPageSaysSuccess) {
  const httplib::Result page = get("/hotspot-detect.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Success"), std::string::npos);
}

TEST_F(ProbePagesTest, TheSpeedTestGivesTheBytesAskedForAndTheHomePageMoreThanTheCheckNeeds) {
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{1}, std::size_t{65'536}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(bytes);
    const httplib::Result download = get("/__down?bytes=" + std::to_string(bytes));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body.size(), bytes);
  }
  const httplib::Result home = get("/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_EQ(home->body.size(), ProbePages::homePageBytes);
  EXPECT_GT(home->body.size(), 32'768u);
  // A search from position 0 backwards can match only at the start, so this is a prefix test.
  EXPECT_EQ(home->body.rfind("<!doctype html>", 0), 0u);
}

TEST_F(ProbePagesTest, ACountThatIsNoCountOrTooLargeIsRefused) {
  // A missing or empty count is refused, while the explicit 0 above is a valid count. 67108865 is
  // 64 × 1024 × 1024 + 1, the twenty nines exceed 64 bits, and %0d%0a1 decodes to a line break
  // before a digit.
  for (const char* query : {"", "?bytes=", "?bytes=abc", "?bytes=-1", "?bytes=1e3", "?bytes=67108865",
                            "?bytes=99999999999999999999", "?bytes=%0d%0a1"}) {
    SCOPED_TRACE(query);
    const httplib::Result download = get(std::string("/__down") + query);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 400);
  }
}

}  // namespace
