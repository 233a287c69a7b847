/*
 * Puts a time limit on getaddrinfo, which has none of its own to set, by running it on a detached
 * thread. lookup and that thread share a Question: the thread fills it in under its mutex and
 * wakes the clock, while lookup waits on the clock until it is done or the time is up. Because
 * both sides hold a reference, either may finish first.
 */
#include "service/net/system_resolver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "service/common/signal_stack.h"

namespace brenvik {

namespace {

// The mutex guards both fields below it. The answer starts as an error because Result needs some
// value before the thread has one.
struct Question {
  std::mutex mutex;
  bool done = false;
  Result<std::vector<IpAddress>> answer = Error("no answer");
};

Result<std::vector<IpAddress>> getAddresses(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With one socket type named, getaddrinfo does not repeat each address for every type; repeats
  // that remain are dropped below, and the order is kept.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int failed = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (failed != 0) return Error(fmt::format("lookup {}: {}", name, gai_strerror(failed)));
  std::vector<IpAddress> addresses;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    std::optional<IpAddress> address;
    if (entry->ai_family == AF_INET) {
      sockaddr_in v4{};
      // Copied into a structure of the right type instead of read through a cast pointer, which
      // avoids alignment and aliasing trouble.
      std::memcpy(&v4, entry->ai_addr, sizeof v4);
      std::array<std::uint8_t, 4> bytes{};
      std::memcpy(bytes.data(), &v4.sin_addr, 4);
      address = IpAddress::v4(bytes);
    } else if (entry->ai_family == AF_INET6) {
      sockaddr_in6 v6{};
      std::memcpy(&v6, entry->ai_addr, sizeof v6);
      std::array<std::uint8_t, 16> bytes{};
      std::memcpy(bytes.data(), &v6.sin6_addr, 16);
      address = IpAddress::v6(bytes);
    }
    if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
      addresses.push_back(*address);
  }
  freeaddrinfo(list);
  if (addresses.empty()) return Error(fmt::format("lookup {}: no addresses", name));
  return addresses;
}

}  // namespace

Result<std::vector<IpAddress>> SystemResolver::lookup(const std::string& name, Duration timeout) {
  auto question = std::make_shared<Question>();
  Clock& clock = serviceClock();
  // The thread may outlive the wait; it then finishes into the shared question nobody reads.
  std::thread([question, name] {
    const SignalStack signalStack;
    auto answer = getAddresses(name);
    {
      std::lock_guard lock(question->mutex);
      question->answer = std::move(answer);
      question->done = true;
    }
    // The clock of now, not of the call: a test's clock may be gone when a late answer comes.
    serviceClock().notify();
  }).detach();
  // The condition takes the mutex itself, so it must not be held across this wait.
  const bool done = clock.waitFor(timeout, [&] {
    std::lock_guard lock(question->mutex);
    return question->done;
  });
  std::lock_guard lock(question->mutex);
  // `done` is the outcome of the wait, so an answer that lands between the time-out and this lock
  // still counts as late.
  if (!done) return Error(fmt::format("lookup {}: no answer in time", name));
  return question->answer;
}

}  // namespace brenvik
