/*
 * Serves DNS questions over UDP on a thread of its own so that resolver tests need no outside
 * server. The constructor binds the socket, learns its port and only then starts serve(), which
 * reads a datagram, decodes its question, looks the name up and sends one reply. The record table
 * is not changed once the thread runs; the question counter is, and the mutex guards it. The
 * destructor wakes the blocked read, joins the thread and then closes the socket.
 */
#include "tests/service/net/dns_responder.h"

#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/common/ip_address.h"

namespace brenvik::testing {

namespace {

void putU16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>((value >> 8) & 0xff));
  out.push_back(static_cast<char>(value & 0xff));
}

// The casts stop a byte of 0x80 or more from being sign-extended where char is signed. The caller
// must make sure that at + 1 is inside the message.
unsigned getU16(const std::string& message, std::size_t at) {
  return (static_cast<unsigned char>(message[at]) << 8) | static_cast<unsigned char>(message[at + 1]);
}

}  // namespace

DnsResponder::DnsResponder(std::map<std::string, std::vector<std::string>> records)
    : _records(std::move(records)) {
  _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at zero, so bind picks a free one and getsockname writes it back into
  // address.
  if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind the DNS responder");
  }
  _port = ntohs(address.sin_port);
  _thread = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder() {
  ::shutdown(_fd, SHUT_RDWR);
  // The shutdown makes recvfrom return, which ends serve(). Closing before the join could leave
  // the thread reading from a descriptor number already reused elsewhere.
  _thread.join();
  ::close(_fd);
}

int DnsResponder::questions() const {
  std::lock_guard lock(_mutex);
  return _questions;
}

void DnsResponder::serve() {
  while (true) {
    char buffer[1500];
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const ssize_t got =
        ::recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (got <= 0) return;
    const std::string query(buffer, static_cast<std::size_t>(got));
    // The shortest question is a 12-byte header, one zero byte for the root name and four bytes of
    // type and class. Anything shorter is dropped uncounted.
    if (query.size() < 17) continue;
    {
      std::lock_guard lock(_mutex);
      ++_questions;
    }
    std::string name;
    std::size_t at = 12;
    // Each label is a length byte and its text. For "srv.example" at goes from 12 to 16 to 24,
    // where the closing zero stands. A length that overruns the packet ends the loop, and the
    // questionEnd check then drops the query.
    while (at < query.size() && query[at] != 0) {
      const auto length = static_cast<unsigned char>(query[at]);
      if (!name.empty()) name += '.';
      name.append(query, at + 1, length);
      at += 1 + length;
    }
    const std::size_t questionEnd = at + 5;
    if (questionEnd > query.size()) continue;
    const unsigned type = getU16(query, at + 1);

    std::vector<IpAddress> answers;
    const auto found = _records.find(name);
    if (found != _records.end()) {
      for (const std::string& text : found->second) {
        const auto address = IpAddress::parse(text);
        // A known name without an address of the asked family still gets a success reply, just
        // with no answers.
        if (address && ((type == 1 && address->is4()) || (type == 28 && address->is6())))
          answers.push_back(*address);
      }
    }
    std::string answer = query.substr(0, 2);
    // The low four bits are the reply code: 3 means no such name, 0 success.
    putU16(answer, found == _records.end() ? 0x8183 : 0x8180);
    putU16(answer, 1);
    putU16(answer, static_cast<unsigned>(answers.size()));
    putU16(answer, 0);
    putU16(answer, 0);
    answer.append(query, 12, questionEnd - 12);
    for (const IpAddress& address : answers) {
      // A compression pointer to offset 12, where the echoed question starts with the name; it
      // holds only while the question directly follows the header.
      putU16(answer, 0xc00c);
      putU16(answer, type);
      putU16(answer, 1);
      // The lifetime is a 32-bit field written as two halves, giving 60 seconds.
      putU16(answer, 0);
      putU16(answer, 60);
      putU16(answer, static_cast<unsigned>(address.bytes().size()));
      answer.append(address.bytes());
    }
    ::sendto(_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
  }
}

}  // namespace brenvik::testing
