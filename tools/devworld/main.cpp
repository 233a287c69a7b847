// devworld: the maker's servers on loopback, for the demo and end-to-end tests.
//
//   devworld --dir FOLDER [--data FOLDER] [--https-port N] [--http-port N] [--plain-hosts A,B,C,D]
//            [--sim-dir FOLDER] [--world-address ADDRESS] [--app-config FILE] [--update-build N]
//
// The data folder holds the server list and the remote configuration; flag images are served from
// its folder "flags", or, without --data, from the PNGs that the build rendered.
// Serves the configuration API on five bases: HTTPS on localhost (127.0.0.1) with a certificate
// from an authority made at start, and plain HTTP on four loopback addresses sharing one port.
// FOLDER receives "ca.pem" (the authority to trust) and keeps "token" (the access token, made on
// first use). The network check's pages are served without the token on 127.0.0.1: the captive
// page over plain HTTP, the downloads over HTTPS with the same authority. Prints "devworld: base
// <url>" for each base in order, "devworld: ca <file>", "devworld: probe captive <host:port>",
// "devworld: probe downloads <host:port>", "devworld: analytics https://127.0.0.1:<port>" (the
// analytics sink, HTTPS with the same authority; see AnalyticsSink), then "devworld: ready", and
// serves until SIGINT or SIGTERM, or until the program that started it ends. With --update-build,
// the configuration offers an update to build N (tools/devworld/update_offer.h).
//
// Given a simulated machine's folder (--sim-dir, else $ZELMOR_SIM_DIR), the network check's pages
// stand at the world's address on that machine's network (--world-address, 198.51.100.10 unless
// given): they answer only over a live egress of the machine to that address and count their
// octets on its interface (see ProbeGate); devworld then prints "devworld: machine <folder>, world
// <address>" before "ready". --app-config FILE writes the app's configuration for this world there.
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/devworld/analytics_sink.h"
#include "tools/devworld/app_config_file.h"
#include "tools/devworld/dev_world.h"
#include "tools/devworld/probe_gate.h"
#include "tools/devworld/probe_pages.h"
#include "tools/devworld/test_authority.h"
#include "tools/devworld/update_offer.h"

namespace {

namespace fs = std::filesystem;
using zelmor::devworld::AppConfigFile;
using zelmor::devworld::DevWorld;
using zelmor::devworld::ProbeGate;
using zelmor::devworld::ProbePages;
using zelmor::devworld::TestAuthority;
using zelmor::devworld::UpdateOffer;

struct Arguments {
  fs::path dir;
  fs::path data = ZELMOR_DEVWORLD_DATA;
  fs::path flags = ZELMOR_DEVWORLD_FLAGS;
  int httpsPort = 0;
  int httpPort = 0;
  std::vector<std::string> plainHosts{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  std::string simDir;
  std::string worldAddress = "198.51.100.10";
  fs::path appConfig;
  int updateBuild = 0;  // 0: no update offered
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "devworld: " << problem << "\n"
            << "usage: devworld --dir FOLDER [--data FOLDER] [--https-port N] [--http-port N] "
               "[--plain-hosts A,B,C,D] [--sim-dir FOLDER] [--world-address ADDRESS] [--app-config FILE] "
               "[--update-build N]\n";
  std::exit(2);
}

int portArgument(const std::string& text) {
  try {
    const int port = std::stoi(text);
    if (port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  usage("not a port: " + text);
}

int buildArgument(const std::string& text) {
  try {
    std::size_t used = 0;
    const int build = std::stoi(text, &used);
    if (used == text.size() && build > 0) return build;
  } catch (const std::exception&) {
  }
  usage("not a build number: " + text);
}

Arguments parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) usage("missing value of " + name);
    const std::string value = argv[++i];
    if (name == "--dir") {
      arguments.dir = value;
    } else if (name == "--data") {
      arguments.data = value;
      arguments.flags = arguments.data / "flags";
    } else if (name == "--https-port") {
      arguments.httpsPort = portArgument(value);
    } else if (name == "--http-port") {
      arguments.httpPort = portArgument(value);
    } else if (name == "--update-build") {
      arguments.updateBuild = buildArgument(value);
    } else if (name == "--plain-hosts") {
      arguments.plainHosts.clear();
      std::stringstream list(value);
      for (std::string host; std::getline(list, host, ',');)
        if (!host.empty()) arguments.plainHosts.push_back(host);
      if (arguments.plainHosts.size() != 4) usage("--plain-hosts needs four addresses");
    } else if (name == "--sim-dir") {
      arguments.simDir = value;
    } else if (name == "--world-address") {
      if (!brenvik::IpAddress::parse(value)) usage("not an IP address: " + value);
      arguments.worldAddress = value;
    } else if (name == "--app-config") {
      arguments.appConfig = value;
    } else {
      usage("unknown option " + name);
    }
  }
  if (arguments.dir.empty()) usage("--dir is required");
  if (const char* machine = std::getenv("ZELMOR_SIM_DIR"); arguments.simDir.empty() && machine != nullptr)
    arguments.simDir = machine;
  return arguments;
}

void writePrivate(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.close();
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

std::string accessToken(const fs::path& dir) {
  const fs::path path = dir / "token";
  std::ifstream in(path);
  std::string token;
  if (in && std::getline(in, token) && !token.empty()) return token;
  token = DevWorld::randomText(153);
  writePrivate(path, token + "\n");
  return token;
}

// Binds the four plain servers to one port; with port 0, tries a few free ones.
int bindPlain(std::vector<std::unique_ptr<httplib::Server>>& servers, const std::vector<std::string>& hosts,
              int wanted) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    int port = wanted;
    bool bound = true;
    for (std::size_t i = 0; i < servers.size() && bound; ++i) {
      if (port == 0) {
        port = servers[i]->bind_to_any_port(hosts[i]);
        bound = port > 0;
      } else {
        bound = servers[i]->bind_to_port(hosts[i], port);
      }
    }
    if (bound) return port;
    for (auto& server : servers)
      server->stop();
    if (wanted != 0) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parse(argc, argv);
  // SIGINT and SIGTERM are taken by sigwait below; the serving threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The world ends with the program that started it, even one that crashed.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;

  try {
    fs::create_directories(arguments.dir);
    fs::permissions(arguments.dir, fs::perms::owner_all);
    const std::string token = accessToken(arguments.dir);
    DevWorld world(token, arguments.data, arguments.flags);
    zelmor::devworld::RequestRecorder recorder(arguments.dir);
    world.record(&recorder);
    zelmor::devworld::AnalyticsSink sink(arguments.dir, recorder);
    const TestAuthority authority = TestAuthority::make();
    const fs::path caFile = fs::absolute(arguments.dir / "ca.pem");
    writePrivate(caFile, authority.caPem());

    std::unique_ptr<httplib::Server> https = authority.makeServer();
    std::vector<std::unique_ptr<httplib::Server>> plain;
    for (std::size_t i = 0; i < arguments.plainHosts.size(); ++i)
      plain.push_back(std::make_unique<httplib::Server>());
    std::unique_ptr<UpdateOffer> update;
    if (arguments.updateBuild > 0) {
      update = std::make_unique<UpdateOffer>(arguments.dir, arguments.data, arguments.updateBuild, recorder);
      update->serve(*https);
      for (auto& server : plain)
        update->serve(*server);
    }
    world.serve(*https);
    for (auto& server : plain)
      world.serve(*server);

    const int httpsPort =
        arguments.httpsPort == 0
            ? https->bind_to_any_port("127.0.0.1")
            : (https->bind_to_port("127.0.0.1", arguments.httpsPort) ? arguments.httpsPort : 0);
    if (httpsPort <= 0) throw std::runtime_error("cannot bind the HTTPS base on 127.0.0.1");
    const int httpPort = bindPlain(plain, arguments.plainHosts, arguments.httpPort);
    if (httpPort <= 0) throw std::runtime_error("cannot bind the plain bases on one port");
    if (update) update->setAddresses(arguments.plainHosts.front(), httpPort, httpsPort);

    const ProbeGate gate(arguments.simDir, arguments.worldAddress);
    httplib::Server captive;
    gate.guard(captive, 80);
    ProbePages::serveCaptive(captive, gate.carried());
    std::unique_ptr<httplib::Server> downloads = authority.makeServer();
    gate.guard(*downloads, 443);
    ProbePages::serveDownloads(*downloads, gate.carried());
    const int captivePort = captive.bind_to_any_port("127.0.0.1");
    const int downloadsPort = downloads->bind_to_any_port("127.0.0.1");
    if (captivePort <= 0 || downloadsPort <= 0)
      throw std::runtime_error("cannot bind the probe pages on 127.0.0.1");
    std::unique_ptr<httplib::Server> analytics = authority.makeServer();
    sink.serve(*analytics);
    const int analyticsPort = analytics->bind_to_any_port("127.0.0.1");
    if (analyticsPort <= 0) throw std::runtime_error("cannot bind the analytics sink on 127.0.0.1");

    std::vector<std::thread> threads;
    threads.emplace_back([&https] { https->listen_after_bind(); });
    for (auto& server : plain)
      threads.emplace_back([&server] { server->listen_after_bind(); });
    threads.emplace_back([&captive] { captive.listen_after_bind(); });
    threads.emplace_back([&downloads] { downloads->listen_after_bind(); });
    threads.emplace_back([&analytics] { analytics->listen_after_bind(); });

    // A server stopped before its thread runs would not stop at all: say ready only once all run.
    const auto allRunning = [&https, &plain, &captive, &downloads, &analytics] {
      return https->is_running() && captive.is_running() && downloads->is_running() &&
             analytics->is_running() &&
             std::all_of(plain.begin(), plain.end(), [](const auto& server) { return server->is_running(); });
    };
    while (!allRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));

    if (!arguments.appConfig.empty()) {
      AppConfigFile::World config{{"https://localhost:" + std::to_string(httpsPort)},
                                  token,
                                  caFile,
                                  "127.0.0.1:" + std::to_string(captivePort),
                                  "127.0.0.1:" + std::to_string(downloadsPort)};
      for (const std::string& host : arguments.plainHosts)
        config.bases.push_back("http://" + host + ":" + std::to_string(httpPort));
      AppConfigFile::write(arguments.appConfig, config);
    }

    std::printf("devworld: base https://localhost:%d\n", httpsPort);
    for (const std::string& host : arguments.plainHosts)
      std::printf("devworld: base http://%s:%d\n", host.c_str(), httpPort);
    std::printf("devworld: ca %s\n", caFile.c_str());
    std::printf("devworld: probe captive 127.0.0.1:%d\n", captivePort);
    std::printf("devworld: probe downloads 127.0.0.1:%d\n", downloadsPort);
    std::printf("devworld: analytics https://127.0.0.1:%d\n", analyticsPort);
    if (gate.active())
      std::printf("devworld: machine %s, world %s\n", gate.simDir().c_str(), arguments.worldAddress.c_str());
    std::printf("devworld: ready\n");
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    https->stop();
    for (auto& server : plain)
      server->stop();
    captive.stop();
    downloads->stop();
    analytics->stop();
    for (std::thread& thread : threads)
      thread.join();
    std::fprintf(stderr, "devworld: stopped\n");
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "devworld: %s\n", error.what());
    return 1;
  }
}
