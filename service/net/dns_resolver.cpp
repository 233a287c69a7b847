/*
 * Resolves a name by sending DNS questions over UDP to the configured servers in turn. lookup()
 * sets one deadline for the whole call and passes it to ask(), which sends an A and an AAAA
 * question and gathers both answers. encodeQuery() writes the wire format and decodeAnswer() reads
 * it, checking each length before it moves on. The first server that yields an address ends the
 * lookup; otherwise the last server's error is returned.
 */
#include "service/net/dns_resolver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace brenvik {

namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAAAA = 28;
constexpr std::uint16_t kClassIn = 1;

// DNS puts the high byte first, so 0x0100 is written as the bytes 01 00.
void putU16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xff));
}

// There is no bounds check: the caller must make sure that both bytes lie within the message. The
// casts to unsigned char stop bytes from 0x80 upwards from being sign-extended.
std::uint16_t getU16(std::string_view message, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(message[at]) << 8) |
                                    static_cast<unsigned char>(message[at + 1]));
}

// Moves past a (possibly compressed) name; false when it runs off the message.
bool skipName(std::string_view message, std::size_t& at) {
  while (at < message.size()) {
    const auto length = static_cast<unsigned char>(message[at]);
    if (length == 0) {
      ++at;
      return true;
    }
    // Two set top bits mark a compression pointer, which takes two bytes and ends the name. It is
    // stepped over and not followed, so pointers that form a loop cannot hang the parser.
    if ((length & 0xc0) == 0xc0) {
      at += 2;
      return at <= message.size();
    }
    if ((length & 0xc0) != 0) return false;
    // Steps over the length byte and the label: a 3 followed by "www" moves 4 bytes. A label that
    // runs past the end stops the loop, and the name fails.
    at += 1 + length;
  }
  return false;
}

class Socket {
public:
  explicit Socket(int fd) : _fd(fd) {}
  ~Socket() {
    if (_fd >= 0) ::close(_fd);
  }
  // A copy would close the same descriptor a second time.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return _fd; }

private:
  int _fd;
};

std::uint16_t randomId() {
  // Each thread seeds its own generator once, so no lock is needed.
  static thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint16_t>(generator());
}

}  // namespace

DnsResolver::DnsResolver(NetStack& stack, std::uint16_t port) : _stack(stack), _port(port) {}

std::vector<IpAddress> DnsResolver::configuredServers() {
  std::vector<IpAddress> servers;
  auto rows = _stack.interfaces();
  if (!rows) return servers;
  for (const InterfaceRow& row : rows.value()) {
    auto dns = _stack.dnsServers(row.luid);
    if (!dns) continue;
    for (const IpAddress& server : dns.value()) {
      if (std::find(servers.begin(), servers.end(), server) == servers.end()) servers.push_back(server);
    }
  }
  return servers;
}

std::optional<std::string> DnsResolver::encodeQuery(std::uint16_t id, const std::string& name,
                                                    std::uint16_t type) {
  std::string query;
  putU16(query, id);
  putU16(query, 0x0100);  // a standard query, recursion desired
  // One question and no answer, authority or additional records; with the id and flags, these
  // counts complete the 12-byte header.
  putU16(query, 1);
  putU16(query, 0);
  putU16(query, 0);
  putU16(query, 0);
  std::string_view rest = name;
  // A single final dot is dropped, so "example.com." and "example.com" give the same question.
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  // 253 characters is the longest name that fits: the first length byte and the closing zero bring
  // it to the wire limit of 255 bytes.
  if (rest.empty() || rest.size() > 253) return std::nullopt;
  // Each label is written after its length, so "a.bc" becomes 1, a, 2, b, c, followed by the
  // closing zero.
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63) return std::nullopt;
    query.push_back(static_cast<char>(label.size()));
    query.append(label);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // Catches a name that ended in two dots, of which only one was dropped above; the loop would
    // otherwise end and accept it.
    if (dot != std::string_view::npos && rest.empty()) return std::nullopt;
  }
  query.push_back('\0');
  putU16(query, type);
  putU16(query, kClassIn);
  return query;
}

Result<std::vector<IpAddress>> DnsResolver::decodeAnswer(std::string_view message, std::uint16_t id) {
  if (message.size() < 12) return Error("dns: short answer");
  if (getU16(message, 0) != id) return Error("dns: answer to another question");
  const std::uint16_t flags = getU16(message, 2);
  // The top flag bit tells an answer from a question, and the low four bits hold the server's
  // result, such as 3 for a name that does not exist.
  if ((flags & 0x8000) == 0) return Error("dns: not an answer");
  if ((flags & 0x000f) != 0) return Error(fmt::format("dns: server answered with code {}", flags & 0x000f));
  const std::uint16_t questions = getU16(message, 4), answers = getU16(message, 6);
  std::size_t at = 12;
  for (std::uint16_t i = 0; i < questions; ++i) {
    if (!skipName(message, at) || at + 4 > message.size()) return Error("dns: malformed answer");
    at += 4;
  }
  std::vector<IpAddress> addresses;
  for (std::uint16_t i = 0; i < answers; ++i) {
    // Ten fixed bytes follow the name: type, class, a four-byte time to live and the data length,
    // which is why the length is read at offset 8.
    if (!skipName(message, at) || at + 10 > message.size()) return Error("dns: malformed answer");
    const std::uint16_t type = getU16(message, at), klass = getU16(message, at + 2);
    const std::uint16_t length = getU16(message, at + 8);
    at += 10;
    if (at + length > message.size()) return Error("dns: malformed answer");
    // Other records, such as a CNAME, are passed over by their length. The result can therefore be
    // an empty list without being an error, which ask() deals with.
    if (klass == kClassIn && type == kTypeA && length == 4) {
      std::array<std::uint8_t, 4> bytes{};
      std::memcpy(bytes.data(), message.data() + at, 4);
      addresses.push_back(IpAddress::v4(bytes));
    } else if (klass == kClassIn && type == kTypeAAAA && length == 16) {
      std::array<std::uint8_t, 16> bytes{};
      std::memcpy(bytes.data(), message.data() + at, 16);
      addresses.push_back(IpAddress::v6(bytes));
    }
    at += length;
  }
  return addresses;
}

Result<std::vector<IpAddress>> DnsResolver::ask(const IpAddress& server, const std::string& name,
                                                SteadyTime deadline) {
  const int family = server.is4() ? AF_INET : AF_INET6;
  Socket socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return Error::fromErrno(errno);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (server.is4()) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(_port);
    std::memcpy(&v4.sin_addr, server.bytes().data(), 4);
    std::memcpy(&address, &v4, sizeof v4);
    length = sizeof v4;
  } else {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(_port);
    std::memcpy(&v6.sin6_addr, server.bytes().data(), 16);
    std::memcpy(&address, &v6, sizeof v6);
    length = sizeof v6;
  }
  // Connected, so a server that is not there is reported at once and only its answers arrive.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
    return Error::fromErrno(errno);

  struct Pending {
    std::uint16_t id;
    bool answered = false;
  };
  // Each question has its own id, so the answers can be matched in whichever order they arrive.
  std::array<Pending, 2> pending{Pending{randomId()}, Pending{randomId()}};
  const std::uint16_t types[2] = {kTypeA, kTypeAAAA};
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const auto query = encodeQuery(pending[i].id, name, types[i]);
    if (!query) return Error(fmt::format("dns: {} is not a name", name));
    if (::send(socket.fd(), query->data(), query->size(), 0) < 0) return Error::fromErrno(errno);
  }

  std::vector<IpAddress> v4, v6;
  std::optional<Error> lastError;
  // Waits for both answers, so a quick A answer is held back until the AAAA one arrives or the
  // deadline passes.
  while (!pending[0].answered || !pending[1].answered) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than 1 ms counts as no time left. A negative timeout must
    // not reach poll, which would then wait without limit.
    if (left.count() <= 0) break;
    pollfd ready{socket.fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    // After an interrupting signal the time left is worked out afresh, so the deadline does not
    // move.
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    std::array<char, 4096> buffer{};
    const ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error::fromErrno(errno);
    }
    const std::string_view message(buffer.data(), static_cast<std::size_t>(got));
    if (message.size() < 2) continue;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // Skips an answer that carries another id, and a repeated answer to a question already
      // settled.
      if (pending[i].answered || getU16(message, 0) != pending[i].id) continue;
      // Set before decoding, so a malformed or failed answer also settles its question and is not
      // waited for again.
      pending[i].answered = true;
      auto records = decodeAnswer(message, pending[i].id);
      if (!records) {
        lastError = records.error();
        break;
      }
      for (const IpAddress& record : records.value())
        (record.is4() ? v4 : v6).push_back(record);
    }
  }
  // IPv4 addresses come first whichever answer arrived first. One usable address is enough for
  // success, even if the other question failed.
  v4.insert(v4.end(), v6.begin(), v6.end());
  if (!v4.empty()) return v4;
  if (lastError) return *lastError;
  return Error(fmt::format("dns: no address for {} from {}", name, server));
}

Result<std::vector<IpAddress>> DnsResolver::lookup(const std::string& name, Duration timeout) {
  // Real time: the question goes to a real socket, whose wait the service clock cannot drive.
  const SteadyTime deadline = std::chrono::steady_clock::now() + timeout;
  const auto servers = configuredServers();
  if (servers.empty()) return Error("dns: no DNS servers configured");
  std::optional<Error> lastError;
  for (const IpAddress& server : servers) {
    // The deadline is shared, so a server that stays silent uses up the remaining time; the next
    // one is asked only when an earlier one failed sooner.
    if (std::chrono::steady_clock::now() >= deadline) break;
    auto answer = ask(server, name, deadline);
    if (answer) return answer;
    lastError = answer.error();
  }
  // There is no stored error only when the time had run out before the first server was asked.
  return lastError ? *lastError : Error("dns: no answer in time");
}

}  // namespace brenvik
