/*
 * Builds a two-certificate chain in memory with OpenSSL: a self-signed authority and one server
 * certificate signed by it. Both start from the same template, then get their issuer, extensions
 * and signature, in that order. Each call to make generates new keys, so a PEM saved from an
 * earlier call does not verify servers of a later one. Servers made from one object share its
 * certificate and key, so a client needs to trust just that object's authority.
 */
#include "tools/devworld/test_authority.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace zelmor::devworld {

namespace {

// One deleter for the OpenSSL types used here; the pointer's type picks the matching free
// function.
struct Freer {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
  void operator()(BIO* b) const { BIO_free(b); }
};
using Certificate = std::unique_ptr<X509, Freer>;
using Key = std::unique_ptr<EVP_PKEY, Freer>;

// Turns OpenSSL's return values into exceptions. The caller makes the comparison because
// conventions differ: many calls return 1, while X509_sign returns the signature's length.
void check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + step + " failed");
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context lets values refer to the certificates: "hash" is computed from the subject's public
// key, and "keyid:always" copies the issuer's key identifier. Both must therefore be set before
// the extension that needs them. X509_add_ext stores a copy, so the local one is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Freer> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  check(extension != nullptr, "extension");
  check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

Certificate newCertificate(const std::string& commonName, EVP_PKEY* key) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "certificate");
  check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the encoded serial within 16 octets, as a set bit would need a
  // leading zero octet: 0x9c becomes 0x1c.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) != nullptr,
        "serial");
  BN_free(number);
  // Starting an hour back tolerates a client clock that runs slightly behind; the end is 30 days
  // ahead.
  check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr, "start time");
  check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600) != nullptr, "end time");
  // This points into the certificate, so the entries added below change its subject directly and
  // the name must not be freed.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const std::string organisation = "Zelmor demo world";
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(organisation.c_str()), -1, -1,
                                   0) == 1,
        "subject");
  check(
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
      "subject");
  check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
  return certificate;
}

std::string pem(X509* certificate) {
  std::unique_ptr<BIO, Freer> bio(BIO_new(BIO_s_mem()));
  check(bio != nullptr && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the BIO and is copied out before the BIO is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

struct TestAuthority::Keys {
  Key caKey;
  Certificate ca;
  Key serverKey;
  Certificate server;
};

TestAuthority TestAuthority::make(const Names& names) {
  auto keys = std::make_shared<Keys>();
  keys->caKey = newKey();
  keys->ca = newCertificate("Zelmor demo authority", keys->caKey.get());
  X509* ca = keys->ca.get();
  // Subject and issuer are the same name, which makes this the root; pathlen:0 below allows no
  // further authority beneath it.
  check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
  addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca, ca, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names, key and extensions; a later change
  // would invalidate it.
  check(X509_sign(ca, keys->caKey.get(), EVP_sha256()) > 0, "signing the authority");

  keys->serverKey = newKey();
  // With neither a DNS name nor an address, at(0) throws std::out_of_range.
  const std::string commonName = names.dns.empty() ? names.ip.at(0) : names.dns.front();
  keys->server = newCertificate(commonName, keys->serverKey.get());
  X509* server = keys->server.get();
  check(X509_set_issuer_name(server, X509_get_subject_name(ca)) == 1, "issuer");
  std::string alternatives;
  for (const std::string& dns : names.dns)
    alternatives += (alternatives.empty() ? "" : ",") + ("DNS:" + dns);
  for (const std::string& ip : names.ip)
    alternatives += (alternatives.empty() ? "" : ",") + ("IP:" + ip);
  addExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server, ca, NID_key_usage, "critical,digitalSignature");
  addExtension(server, ca, NID_ext_key_usage, "serverAuth");
  addExtension(server, ca, NID_subject_alt_name, alternatives);
  addExtension(server, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server, keys->caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

  TestAuthority authority;
  authority._caPem = pem(ca);
  authority._keys = std::move(keys);
  return authority;
}

std::unique_ptr<httplib::SSLServer> TestAuthority::makeServer() const {
  // The server takes its own references to the certificate and key.
  auto server = std::make_unique<httplib::SSLServer>(_keys->server.get(), _keys->serverKey.get());
  // The constructor does not throw on a bad certificate or key; is_valid reports it.
  check(server->is_valid(), "the HTTPS server");
  return server;
}

}  // namespace zelmor::devworld
