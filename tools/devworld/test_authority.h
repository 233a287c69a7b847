#pragma once

#include <memory>
#include <string>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace zelmor::devworld {

// A certificate authority made on the spot, and one server certificate it signs, for HTTPS on
// loopback: the demo world and the tests serve with it, and the client trusts only the authority
// it is given. Keys are P-256; the certificates are valid from an hour ago for 30 days.
class TestAuthority {
public:
  struct Names {
    std::vector<std::string> dns{"localhost"};
    std::vector<std::string> ip{"127.0.0.1"};
  };

  // Throws std::runtime_error when OpenSSL fails.
  static TestAuthority make(const Names& names);
  static TestAuthority make() { return make(Names{}); }

  // The authority's certificate, PEM.
  const std::string& caPem() const { return _caPem; }
  // An HTTPS server presenting the signed certificate.
  std::unique_ptr<httplib::SSLServer> makeServer() const;

private:
  struct Keys;
  std::shared_ptr<Keys> _keys;
  std::string _caPem;
};

}  // namespace zelmor::devworld
