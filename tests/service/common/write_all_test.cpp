/*
 * Checks that writeAll goes on until the whole text is written, and that after a failure it
 * returns the bytes written so far and leaves the reason in errno. Real pipes and a socket pair
 * provide the partial writes and the errors.
 */
#include "service/common/write_all.h"

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brenvik {
namespace {

// Both ends of a pipe, closed with the test.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    // A test that closes an end itself stores -1 there, so that the number is not closed a second
    // time.
    for (const int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int fds[2] = {-1, -1};
};

std::string readToEnd(int fd) {
  std::string got;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(WriteAll, TextLargerThanThePipeArrivesWholeThroughPartialWrites) {
  Pipe pipe;
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  // The text is 1 MiB, more than a pipe holds by default, so writeAll would block for good without
  // a reader running beside it.
  std::thread reader([&] { got = readToEnd(pipe.fds[0]); });
  EXPECT_EQ(writeAll(pipe.fds[1], text), text.size());
  ::close(std::exchange(pipe.fds[1], -1));
  // This returns only because the write end is closed by now, which gives readToEnd its end of
  // file.
  reader.join();
  EXPECT_EQ(got, text);
}

TEST(WriteAll, AFullNonBlockingPipeStopsShortWithEagain) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string text(4 << 20, 'x');  // more than any pipe holds
  // Cleared first, so that the value checked below comes from this call.
  errno = 0;
  const std::size_t written = writeAll(pipe.fds[1], text);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, text.size());
  EXPECT_EQ(errno, EAGAIN);
}

TEST(WriteAll, ASocketWhosePeerHasGoneFailsWithEpipeAndRaisesNoSignal) {
  int pair[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ::close(pair[1]);
  errno = 0;
  // SIGPIPE's default would end the test binary here.
  EXPECT_EQ(writeAll(pair[0], "answer\n", WriteTo::socket), 0u);
  EXPECT_EQ(errno, EPIPE);
  ::close(pair[0]);
}

TEST(WriteAll, AClosedDescriptorFailsAtOnce) {
  Pipe pipe;
  const int fd = std::exchange(pipe.fds[1], -1);
  ::close(fd);
  errno = 0;
  EXPECT_EQ(writeAll(fd, "text"), 0u);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(writeAll(fd, ""), 0u);  // nothing to write: no call at all
}

}  // namespace
}  // namespace brenvik
