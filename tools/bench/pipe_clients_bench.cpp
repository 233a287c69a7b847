// The memory and threads of a real `brenvik run` while many clients each hold a partial line of just
// under 1 MiB (the longest line the pipe reads). The pipe serves at most 255 clients at once and
// closes the others unanswered, so the peak is bounded by 255 held lines, however many clients come.
//
//   pipe_clients_bench [clients]     (300 when not given)
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "service/pipe/line_reader.h"
#include "service/platform/pipe_socket.h"
#include "tests/service/spawned_child.h"

namespace {

using namespace std::chrono_literals;

// A private program-data folder, simulated machine and socket for the service.
class Scratch {
public:
  Scratch() {
    char pattern[] = "/tmp/brenvik-clients-bench-XXXXXX";
    _root = mkdtemp(pattern);
    std::filesystem::create_directories(_root + "/programdata");
    setenv("ProgramData", (_root + "/programdata").c_str(), 1);
    setenv("ZELMOR_SIM_DIR", (_root + "/sim").c_str(), 1);
    setenv("ZELMOR_PIPE", socket().c_str(), 1);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  std::string socket() const { return _root + "/ZelmorTunnel"; }

private:
  std::string _root;
};

// A number (in kB) or the thread count from /proc/<pid>/status.
long statusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

double megabytes(long kilobytes) {
  return static_cast<double>(kilobytes) / 1024.0;
}

// Whether the service closed the connection: its end of the stream is there to read.
bool closedByService(const brenvik::PipeConnection& connection) {
  pollfd watch{connection.fd(), POLLIN, 0};
  if (poll(&watch, 1, 0) != 1) return false;
  char byte = 0;
  return (watch.revents & (POLLHUP | POLLERR)) != 0 || ::recv(connection.fd(), &byte, 1, MSG_PEEK) <= 0;
}

// Bytes written on the connection that the service has not read yet.
int unread(const brenvik::PipeConnection& connection) {
  int pending = 0;
  return ioctl(connection.fd(), SIOCOUTQ, &pending) == 0 ? pending : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 300;
  Scratch scratch;
  brenvik::testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  const std::string banner = service.readLine();
  if (banner.find("listening on") == std::string::npos) {
    std::fprintf(stderr, "the service did not start: %s\n", banner.c_str());
    return 1;
  }
  const pid_t pid = service.pid();
  const long rssBefore = statusField(pid, "VmRSS");
  const long threadsBefore = statusField(pid, "Threads");

  // With its "\n" the line would just fit, so the service keeps reading and holds all of it.
  const std::string partial(brenvik::LineReader::kMaxLine - 1, 'x');
  std::vector<brenvik::PipeConnection> connections;
  long peakThreads = threadsBefore;
  for (int n = 0; n < clients; ++n) {
    auto connected = brenvik::connectPipe(scratch.socket());
    if (!connected) {
      std::fprintf(stderr, "client %d: %s\n", n + 1, connected.error().message().c_str());
      return 1;
    }
    connections.push_back(std::move(connected).value());
    // A refused client's write fails once the service has closed it; that is expected.
    (void)connections.back().writeAll(partial);
    peakThreads = std::max(peakThreads, statusField(pid, "Threads"));
  }
  // The served clients' last bytes may still sit in their sockets: wait until the service has them.
  for (const auto& connection : connections) {
    while (!closedByService(connection) && unread(connection) > 0)
      std::this_thread::sleep_for(1ms);
  }
  peakThreads = std::max(peakThreads, statusField(pid, "Threads"));
  int refused = 0;
  for (const auto& connection : connections)
    refused += closedByService(connection) ? 1 : 0;
  const long peakMemory = statusField(pid, "VmHWM");

  std::printf("brenvik run, %d clients each holding a partial line of %zu bytes\n", clients, partial.size());
  std::printf("  served %d, closed unanswered by the service %d\n", clients - refused, refused);
  std::printf("  before the clients: memory %.1f MB, threads %ld\n", megabytes(rssBefore), threadsBefore);
  std::printf("  peak:               memory %.1f MB, threads %ld\n", megabytes(peakMemory), peakThreads);
  std::printf("  per served client:  %.2f MB\n",
              clients > refused ? megabytes(peakMemory - rssBefore) / (clients - refused) : 0.0);

  connections.clear();
  service.kill(SIGTERM);
  return service.wait() == 0 ? 0 : 1;
}
