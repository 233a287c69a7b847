// A second process on the simulated machine for the service tests. Commands:
//   hold-adapter <alias>   makes an adapter owned by this process, prints its LUID in hex, then
//                          waits for its input to end and exits without removing it
//   list                   prints the alias of every interface, one a line
//   add-route <prefix> <gateway>   adds a route on the interface "Ethernet" and prints "ok"
//   crash-uncaught         opens the crash log, then lets an exception escape a thread
//   crash-signal           opens the crash log, then dies of SIGSEGV
#include <csignal>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "service/common/crash_log.h"
#include "service/common/text_format.h"
#include "service/platform/sim/sim_network.h"

namespace {

using brenvik::sim::SimNetwork;

int fail(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

int holdAdapter(const std::string& alias) {
  SimNetwork network;
  auto adapter = network.createAdapter(alias, "Zelmor Tunnel", 1280);
  if (!adapter) return fail(adapter.error().message());
  std::cout << brenvik::hexText(adapter.value().luid) << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}

int list() {
  SimNetwork network;
  auto rows = network.interfaces();
  if (!rows) return fail(rows.error().message());
  for (const auto& row : rows.value())
    std::cout << row.alias << "\n";
  return 0;
}

int addRoute(const std::string& destination, const std::string& gateway) {
  SimNetwork network;
  auto rows = network.interfaces();
  if (!rows) return fail(rows.error().message());
  for (const auto& row : rows.value()) {
    if (row.alias != "Ethernet") continue;
    const auto prefix = brenvik::IpPrefix::parse(destination);
    const auto nextHop = brenvik::IpAddress::parse(gateway);
    if (!prefix || !nextHop) return fail("bad route");
    if (auto added = network.addRoute({row.luid, *prefix, *nextHop, 0}); !added)
      return fail(added.error().message());
    std::cout << "ok" << std::endl;
    return 0;
  }
  return fail("no Ethernet interface");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "hold-adapter" && argc == 3) return holdAdapter(argv[2]);
  if (command == "list") return list();
  if (command == "add-route" && argc == 4) return addRoute(argv[2], argv[3]);
  if (command == "crash-uncaught") {
    if (!brenvik::startCrashLog()) return fail("no crash log");
    std::thread([] { throw std::runtime_error("boom in a thread"); }).join();
    return 0;
  }
  if (command == "crash-signal") {
    if (!brenvik::startCrashLog()) return fail("no crash log");
    std::raise(SIGSEGV);
    return 0;
  }
  return fail(
      "usage: brenvik_test_helper hold-adapter <alias> | list | add-route <prefix> <gateway> | "
      "crash-uncaught | crash-signal");
}
