#include "tools/devworld/probe_gate.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zelmor::devworld {

namespace {

using brenvik::sim::Egress;
using brenvik::sim::SimEgress;

// The egress of the request this thread serves: httplib runs a request's routing, its handler and
// the writing of its answer on one thread, so the answer's octets find the egress its request took.
thread_local std::optional<Egress> servedEgress;

// The octets of a request as it came over its connection.
std::size_t requestOctets(const httplib::Request& request) {
  std::size_t octets = request.method.size() + request.target.size() + request.version.size() + 4;
  for (const auto& [name, value] : request.headers)
    octets += name.size() + value.size() + 4;
  return octets + 2 + request.body.size();
}

std::uint16_t portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// The socket of the request's connection: the TLS session's, or the one of this process whose
// two ends have the request's ports.
int connectionSocket(const httplib::Request& request) {
  if (request.ssl != nullptr) return SSL_get_fd(request.ssl);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) return fd;
  }
  return -1;
}

// A text of the client's as one line of the log: control characters become "?".
std::string oneLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

void logClosed(const httplib::Request& request, const std::string& why) {
  std::fprintf(stderr, "devworld: probe %s %s closed unanswered: %s\n", oneLine(request.method).c_str(),
               oneLine(request.path).c_str(), why.c_str());
}

}  // namespace

ProbeGate::ProbeGate(std::string simDir, const std::string& worldAddress) : _simDir(std::move(simDir)) {
  const auto address = brenvik::IpAddress::parse(worldAddress);
  if (!address) throw std::invalid_argument("not an IP address: " + worldAddress);
  _worldAddress = *address;
}

void ProbeGate::guard(httplib::Server& server, std::uint16_t port) const {
  if (!active()) return;
  server.set_pre_routing_handler([this, port](const httplib::Request& request, httplib::Response& response) {
    servedEgress.reset();
    SimEgress egress(_simDir);
    const auto way = egress.to(_worldAddress, port);
    std::string why;
    if (!way) {
      why = "the machine cannot be read: " + way.error().message();
    } else if (!way.value().live()) {
      why = brenvik::sim::egressStateName(way.value().state);
      if (way.value().luid != 0) why += " on \"" + way.value().alias + "\"";
    }
    if (!why.empty()) {
      // Both directions end at once: the client reads the end of the stream and no answer.
      if (const int fd = connectionSocket(request); fd >= 0) shutdown(fd, SHUT_RDWR);
      response.status = 503;  // should the socket not be found, at least no page
      logClosed(request, why);
      return httplib::Server::HandlerResponse::Handled;
    }
    servedEgress = way.value();
    (void)egress.count(*servedEgress, 0, requestOctets(request));
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

ProbePages::Carried ProbeGate::carried() const {
  if (!active()) return {};
  return [dir = _simDir](std::size_t octets) {
    if (servedEgress) (void)SimEgress(dir).count(*servedEgress, octets, 0);
  };
}

}  // namespace zelmor::devworld
