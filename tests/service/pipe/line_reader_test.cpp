#include "service/pipe/line_reader.h"

#include <thread>

#include <sys/socket.h>

#include <gtest/gtest.h>

namespace brenvik {
namespace {

// The reader over one end of a real socket pair; the test writes into the other end.
class LineReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    reading = PipeConnection(ends[0]);
    writing = PipeConnection(ends[1]);
  }
  void write(const std::string& bytes) { ASSERT_TRUE(writing.writeAll(bytes).ok()); }
  void finish() { writing.close(); }
  std::vector<std::string> drain(LineReader::Outcome& last) {
    LineReader reader(reading);
    std::vector<std::string> lines;
    std::string line;
    while ((last = reader.next(line)) == LineReader::Outcome::line)
      lines.push_back(line);
    return lines;
  }

  PipeConnection reading, writing;
};

TEST_F(LineReaderTest, CutsAtNewlinesAndDropsOneCarriageReturn) {
  write("a\nb\r\n\n c\r\r\nlast\r");
  finish();
  LineReader::Outcome last{};
  EXPECT_EQ(drain(last), (std::vector<std::string>{"a", "b", "", " c\r", "last"}));
  EXPECT_EQ(last, LineReader::Outcome::end);
}

TEST_F(LineReaderTest, ALineOfExactlyTheLimitFitsAndOneByteMoreDoesNot) {
  std::thread writer([&] {
    // The second write fails once the reader has given up; that is expected.
    (void)writing.writeAll(std::string(LineReader::kMaxLine - 1, 'a') + "\n");
    (void)writing.writeAll(std::string(LineReader::kMaxLine, 'b') + "\n");
    finish();
  });
  LineReader reader(reading);
  std::string line;
  EXPECT_EQ(reader.next(line), LineReader::Outcome::line);
  EXPECT_EQ(line.size(), LineReader::kMaxLine - 1);
  EXPECT_EQ(reader.next(line), LineReader::Outcome::tooLong);
  reading.shutdown();  // lets the writer finish the rest of its bytes
  writer.join();
}

TEST_F(LineReaderTest, AnEmptyStreamEndsAtOnce) {
  finish();
  LineReader::Outcome last{};
  EXPECT_TRUE(drain(last).empty());
  EXPECT_EQ(last, LineReader::Outcome::end);
}

}  // namespace
}  // namespace brenvik
