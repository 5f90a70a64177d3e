/*
 * Loads a signing identity from a PKCS#12 file and holds the OpenSSL helpers the signing module
 * shares for error text, names and times. load reads the whole file, parses it, checks the
 * password against the file's MAC, takes out the key, certificate and chain, and makes sure the
 * key belongs to the certificate. It then records the subject, common name and validity, and
 * refuses a certificate that is not valid at `now` or whose key usage forbids signing. Each
 * refusal is a SigningError with its own Kind and a message that names the file through
 * shown_path.
 */
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "rules/paths.h"
#include "rules/shown_text.h"
#include "signing/signing.h"
#include "signing/signing_keys.h"

namespace vardelle {
namespace {

using Kind = SigningError::Kind;

// Files exported by Windows and older tools protect their keys with RC2 or 3DES, which OpenSSL 3
// keeps in its legacy provider; loading it beside the default one lets them open. They stay
// loaded, held here, for as long as the program runs.
void load_providers() {
  // Function-local statics: each provider is loaded once, on the first call, and thread-safe
  // initialisation guards it. A provider that fails to load is left null and the call goes on.
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* const fallback = OSSL_PROVIDER_load(nullptr, "default");
  // Empties the error queue a failed provider load may leave, so a later last_error does not
  // report it.
  static const bool cleared = (ERR_clear_error(), true);
  (void)legacy;
  (void)fallback;
  (void)cleared;
}

}  // namespace

namespace ossl {

std::string last_error(const std::string& fallback) {
  // ERR_get_error returns the oldest queued error; the rest are cleared, so each message reflects
  // one failure.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) {
    return fallback;
  }
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string one_line(const X509_NAME* name) {
  Bio bio(BIO_new(BIO_s_mem()));
  // Removing ASN1_STRFLGS_ESC_MSB stops bytes above 0x7F from being escaped, which keeps UTF-8
  // names readable; a print failure gives an empty string.
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return {};
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // A negative size is clamped to an empty string.
  return std::string(data, std::size_t(std::max(size, 0L)));
}

std::time_t seconds_of(const ASN1_TIME* time) {
  // The days and seconds from the epoch, without the C library's time zone or its range.
  const ossl::Asn1Time epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0;
  int seconds = 0;
  if (!epoch || ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1) {
    return 0;
  }
  // For example, 19723 days and 3600 seconds give 19723 × 86400 + 3600 = 1704070800. Times before
  // the epoch come out negative.
  return std::time_t(days) * 86400 + seconds;
}

std::string utc_text(std::time_t time, bool day_only) {
  std::tm tm{};
  // OPENSSL_gmtime writes into the caller's tm and does not use a shared static buffer; a time it
  // cannot convert gives an empty string.
  if (OPENSSL_gmtime(&time, &tm) == nullptr) {
    return {};
  }
  const std::string day =
      fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return day_only ? day
                  : fmt::format("{} {:02}:{:02}:{:02} UTC", day, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string common_name(const X509_NAME* name) {
  // Starting from -1 finds the first CN entry, so a name with several CNs yields the first one.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) {
    return one_line(name);
  }
  unsigned char* text = nullptr;
  const int size =
      ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  // If the CN cannot be converted to UTF-8, the whole name is used instead.
  if (size < 0) {
    return one_line(name);
  }
  std::string cn(reinterpret_cast<const char*>(text), std::size_t(size));
  OPENSSL_free(text);
  return cn;
}

}  // namespace ossl

SigningIdentity SigningIdentity::load(const std::filesystem::path& path, std::string_view password,
                                      std::time_t now) {
  load_providers();
  const std::string shown = shown_path(path);
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes;
  if (file) {
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  // A file that cannot be opened, or a read that stops without reaching end of file, is
  // unreadable; an empty file reads fine and then fails as not PKCS#12.
  if (!file && !file.eof()) {
    throw SigningError(Kind::kUnreadable,
                       fmt::format("cannot read the certificate file {}", shown));
  }
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
  // d2i_PKCS12 moves `at` forward; bytes that do not parse give a null handle.
  const ossl::Pkcs12 p12(d2i_PKCS12(nullptr, &at, long(bytes.size())));
  if (!p12) {
    // The queue is emptied so this failure's OpenSSL errors do not show up in a later, unrelated
    // last_error.
    ERR_clear_error();
    throw SigningError(Kind::kNotPkcs12,
                       fmt::format("{} is not a PKCS#12 certificate file (.pfx/.p12)", shown));
  }
  const std::string pass(password);
  // A MAC, when the file has one, is checked first, so a wrong password is reported as such and
  // not as a parse fault. A file without a MAC goes straight to PKCS12_parse.
  if (PKCS12_mac_present(p12.get()) == 1 &&
      PKCS12_verify_mac(p12.get(), pass.c_str(), int(pass.size())) != 1) {
    ERR_clear_error();
    throw SigningError(Kind::kWrongPassword,
                       fmt::format("wrong password for the certificate file {}", shown));
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  // A parse failure is also reported as kWrongPassword, with OpenSSL's reason appended to the
  // message.
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, &chain) != 1) {
    throw SigningError(Kind::kWrongPassword,
                       fmt::format("cannot open the certificate file {}: {}", shown,
                                   ossl::last_error("wrong password")));
  }
  auto keys = std::make_shared<SigningKeys>();
  keys->key.reset(key);
  keys->cert.reset(cert);
  // A file with no extra certificates gets an empty stack, so sign_detached and signature_room can
  // use the chain without checking for null.
  keys->chain.reset(chain != nullptr ? chain : sk_X509_new_null());
  // Fails when the key or certificate is missing, or when the key does not match the certificate's
  // public key.
  if (!keys->key || !keys->cert || X509_check_private_key(keys->cert.get(), keys->key.get()) != 1) {
    ERR_clear_error();
    throw SigningError(
        Kind::kNoPrivateKey,
        fmt::format("the certificate file {} holds no private key for its certificate", shown));
  }
  X509* c = keys->cert.get();
  keys->subject = ossl::one_line(X509_get_subject_name(c));
  keys->common_name = ossl::common_name(X509_get_subject_name(c));
  keys->not_before = ossl::seconds_of(X509_get0_notBefore(c));
  keys->not_after = ossl::seconds_of(X509_get0_notAfter(c));
  const auto day = [](std::time_t t) { return ossl::utc_text(t, true); };
  if (now < keys->not_before) {
    throw SigningError(
        Kind::kNotYetValid,
        fmt::format("the certificate of {} is not valid before {}", shown, day(keys->not_before)));
  }
  if (now > keys->not_after) {
    throw SigningError(Kind::kExpired, fmt::format("the certificate of {} expired on {}", shown,
                                                   day(keys->not_after)));
  }
  // The usage check applies only when the certificate has a key usage extension; without one,
  // signing is allowed.
  if ((X509_get_extension_flags(c) & EXFLAG_KUSAGE) != 0 &&
      (X509_get_key_usage(c) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
    throw SigningError(Kind::kNoSigningUsage,
                       fmt::format("the certificate of {} is not allowed to sign (its key usage "
                                   "has neither digitalSignature nor nonRepudiation)",
                                   shown));
  }
  // Copies of the identity share these keys through the shared_ptr.
  return SigningIdentity(std::move(keys));
}

const std::string& SigningIdentity::subject() const {
  return keys_->subject;
}
const std::string& SigningIdentity::common_name() const {
  return keys_->common_name;
}
std::time_t SigningIdentity::not_before() const {
  return keys_->not_before;
}
std::time_t SigningIdentity::not_after() const {
  return keys_->not_after;
}

}  // namespace vardelle
