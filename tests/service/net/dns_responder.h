#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brenvik::testing {

// A DNS server on a free UDP port of 127.0.0.1 that answers A and AAAA questions from its table
// (names it does not know get "no such name") and counts the questions it was asked.
class DnsResponder {
public:
  explicit DnsResponder(std::map<std::string, std::vector<std::string>> records);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  std::uint16_t port() const { return _port; }
  int questions() const;

private:
  void serve();

  std::map<std::string, std::vector<std::string>> _records;
  int _fd = -1;
  std::uint16_t _port = 0;
  mutable std::mutex _mutex;
  int _questions = 0;
  std::thread _thread;
};

}  // namespace brenvik::testing
