/*
 * Builds an RSA root and intermediate with OpenSSL once per program, through the function-local
 * static in get, and issues leaf certificates from them. Each write_pkcs12 call makes a new leaf
 * for the one shared signer key, signed by the intermediate, and bundles it with the chain into a
 * PKCS#12 file. write_root_pem exports the root. Key and Cert free OpenSSL objects on scope exit,
 * including when require throws.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace vardelle::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns any failed OpenSSL step into std::runtime_error naming the step.
void require(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("making a test certificate failed: ") + what);
  }
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // With no config database, values such as hash and keyid:always resolve only from the issuer and
  // subject set in the context.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // The certificate keeps its own copy of the extension, so this one is freed either way.
  require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by `issuer_key` (itself when no issuer is given).
Cert make_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
               long from_days, long to_days, const char* key_usage) {
  // Increments on every call, so the root gets 1, the intermediate 2 and signers 3, 4 and on.
  static long serial = 1;
  Cert cert(X509_new());
  require(cert != nullptr, "X509_new");
  // Version fields count from zero, so 2 means X.509 v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Offsets are seconds from now: from_days -1 puts notBefore 86400 seconds back, and 3650 ends
  // about ten years on.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), to_days * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Vardelle Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  // A self-signed certificate is its own signer, so its issuer name equals its subject.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  add_extension(cert.get(), signer, NID_key_usage, key_usage);
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // keyid:always copies the signer's subject key identifier. For a self-signed root that
  // identifier is only there because the line above added it first.
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers every field set above.
  require(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

}  // namespace

// Keys are generated when Parts is constructed; the signer key is shared by every leaf
// certificate.
struct TestCa::Parts {
  Key root_key{EVP_RSA_gen(2048)};
  Key intermediate_key{EVP_RSA_gen(2048)};
  Key signer_key{EVP_RSA_gen(2048)};
  Cert root;
  Cert intermediate;
};

TestCa::TestCa() : parts_(new Parts) {
  Parts& p = *parts_;
  require(p.root_key && p.intermediate_key && p.signer_key, "EVP_RSA_gen");
  p.root = make_cert(p.root_key.get(), "Vardelle Test Root", nullptr, p.root_key.get(), true, -1,
                     3650, "critical,keyCertSign,cRLSign");
  // The intermediate needs the root already built for its issuer name and authority key
  // identifier.
  p.intermediate = make_cert(p.intermediate_key.get(), "Vardelle Test Intermediate", p.root.get(),
                             p.root_key.get(), true, -1, 3650, "critical,keyCertSign,cRLSign");
}

TestCa::~TestCa() {
  delete parts_;
}

// Built on first call and kept until the program exits; every later call returns the same CA.
const TestCa& TestCa::get() {
  static const TestCa ca;
  return ca;
}

void TestCa::write_pkcs12(const std::filesystem::path& path, const std::string& password,
                          const SignerSpec& spec) const {
  const Parts& p = *parts_;
  const Cert cert = make_cert(
      p.signer_key.get(), spec.common_name, p.intermediate.get(), p.intermediate_key.get(), false,
      spec.valid_from_days, spec.valid_to_days,
      spec.signing_usage ? "critical,digitalSignature,nonRepudiation" : "critical,keyEncipherment");
  // The stack only borrows the certificates; sk_X509_free releases the stack, and Parts still owns
  // them.
  STACK_OF(X509)* chain = sk_X509_new_null();
  sk_X509_push(chain, p.intermediate.get());
  sk_X509_push(chain, p.root.get());
  PKCS12* p12 =
      PKCS12_create(password.c_str(), spec.common_name.c_str(),
                    spec.with_key ? p.signer_key.get() : nullptr, cert.get(), chain, 0, 0, 0, 0, 0);
  sk_X509_free(chain);
  require(p12 != nullptr, "PKCS12_create");
  unsigned char* der = nullptr;
  // With der null, i2d_PKCS12 allocates the buffer and returns its length.
  const int size = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  require(size > 0, "i2d_PKCS12");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der), size);
  OPENSSL_free(der);
}

void TestCa::write_root_pem(const std::filesystem::path& path) const {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, parts_->root.get());
  char* data = nullptr;
  // data points into the BIO's memory, so it is written before BIO_free.
  const long size = BIO_get_mem_data(out, &data);
  std::ofstream(path, std::ios::binary).write(data, size);
  BIO_free(out);
}

}  // namespace vardelle::test
