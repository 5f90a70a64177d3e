#pragma once

// One owner per OpenSSL handle the signing module uses, and the one place OpenSSL's error queue
// becomes a message.

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

namespace vardelle::ossl {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* handle) const noexcept { Free(handle); }
};

inline void free_cert_stack(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}

using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using CertStack = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), free_cert_stack>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using Asn1Time = std::unique_ptr<ASN1_TIME, Deleter<ASN1_TIME, ASN1_TIME_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

// OpenSSL's reason for the last failure, the error queue emptied; `fallback` when it gives none.
std::string last_error(const std::string& fallback);

// The name as one line, RFC 2253 order and escapes, UTF-8 kept.
std::string one_line(const X509_NAME* name);

// The name's common name (CN), or the whole name in one line when it has none.
std::string common_name(const X509_NAME* name);

// Seconds since the epoch of `time`; 0 when it cannot be read.
std::time_t seconds_of(const ASN1_TIME* time);

// `time` (seconds since the epoch) as "YYYY-MM-DD HH:MM:SS UTC", or the day alone.
std::string utc_text(std::time_t time, bool day_only = false);

}  // namespace vardelle::ossl
