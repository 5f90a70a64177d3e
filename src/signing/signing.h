#pragma once

// Digital signatures on the files a run writes: the signer's identity from a PKCS#12 file, a
// PAdES baseline B-B signature (a detached CMS signature, SHA-256, with the ESS
// signing-certificate-v2 attribute and the file's certificate chain; the signing time in the
// signature dictionary's /M) placed on a document before it is written and completed in the
// written file, and the verification of every signature of a file.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/mupdf.h"
#include "rules/error.h"

namespace vardelle {

// Why a signing identity cannot be used; what() is the user's message.
class SigningError : public Error {
 public:
  enum class Kind {
    kUnreadable,      // the file cannot be read
    kNotPkcs12,       // not a PKCS#12 (.pfx/.p12) file
    kWrongPassword,   // the password does not open it
    kNoPrivateKey,    // it holds no private key, or none that goes with its certificate
    kNotYetValid,     // the certificate's validity has not begun
    kExpired,         // the certificate's validity is over
    kNoSigningUsage,  // the certificate's key usage allows neither digitalSignature nor
                      // nonRepudiation
  };
  SigningError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct SigningKeys;  // OpenSSL's key, certificate and chain (signing_keys.h)

// A private key with its certificate and the certificate chain the file carries. Copies share
// the keys, which are only read, so threads may sign with one identity at once.
class SigningIdentity {
 public:
  // Loads the PKCS#12 file at `path` with `password` (UTF-8) and checks the certificate is
  // valid at `now` and allowed to sign. The password is not kept. Throws SigningError.
  static SigningIdentity load(const std::filesystem::path& path, std::string_view password,
                              std::time_t now);

  // The certificate's subject in one line (RFC 2253), and its common name alone.
  const std::string& subject() const;
  const std::string& common_name() const;
  // The certificate's validity, in seconds since the epoch (UTC).
  std::time_t not_before() const;
  std::time_t not_after() const;

  const SigningKeys& keys() const { return *keys_; }

 private:
  explicit SigningIdentity(std::shared_ptr<const SigningKeys> keys) : keys_(std::move(keys)) {}
  std::shared_ptr<const SigningKeys> keys_;
};

// A detached CMS signature (DER) of the bytes `read` yields, in order, until it returns 0:
// SHA-256, the ESS signing-certificate-v2 attribute, no signing-time attribute, the identity's
// certificate and chain. Throws Error with OpenSSL's reason.
std::vector<std::uint8_t> sign_detached(
    const SigningIdentity& identity,
    const std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>& read);

// MuPDF's signer interface over `identity` (its create_digest makes sign_detached's signature
// of the stream it is given), owned by the caller (pdf_drop_signer). C calls only: may throw a
// MuPDF error.
pdf_pkcs7_signer* new_pkcs7_signer(fz_context* ctx, const SigningIdentity& identity);

// Adds to `doc` (in memory) an unsigned signature for `identity`: a signature field whose widget
// lies at `box` (PDF space of `page`, a page dictionary, borrowed; none: an invisible field on
// that page) with an empty appearance, so what the page shows there stays visible, and whose
// signature dictionary, dated `when`, holds room for the signature. The file written from the
// document must then be completed with complete_signature. Throws Error with MuPDF's message,
// or for an encrypted document (its strings would be encrypted, the signature's too).
void add_signature(fz_context* ctx, pdf_document* doc, pdf_obj* page, std::optional<fz_rect> box,
                   const SigningIdentity& identity, std::time_t when);

// Completes, in place, the signature add_signature left open in the file at `written`: its byte
// range becomes the whole file but the signature's hole, which gets the signature of those
// bytes. Throws Error when the file holds no such signature or cannot be read or written.
void complete_signature(fz_context* ctx, const std::filesystem::path& written,
                        const SigningIdentity& identity);

// One signature of a file, as verify_signatures finds it.
struct SignatureStatus {
  std::string field;             // the field's name
  std::string signer;            // the signing certificate's common name; empty when unknown
  std::string signing_time;      // "YYYY-MM-DD HH:MM:SS UTC" from /M; empty when it has none
  std::uint64_t signed_end = 0;  // where the bytes it covers end
  bool covers_whole_file = false;
  // Its byte range covers the file from the start to the end of a revision, but its own
  // /Contents, which holds the signature.
  bool byte_range_ok = false;
  bool digest_ok = false;     // the bytes covered hash to the signed message digest
  bool cms_ok = false;        // the CMS signature verifies with the signing certificate
  bool trusted = false;       // the certificate chains to a root of the system's store
  std::string problem;        // why the signature is not intact, when it is not
  std::string trust_problem;  // why the chain is not trusted, when it is not

  // Nothing covered has changed since the signature was made.
  bool intact() const { return byte_range_ok && digest_ok && cms_ok; }
};

// Whether verify_signatures checks the certificate chains: reading the system's store takes
// longer than the rest of a verification.
enum class TrustCheck { kChains, kSkip };

// Every signed signature field of the PDF at `path`, in the order of the form's fields. Trust is
// checked against OpenSSL's default store (SSL_CERT_FILE and SSL_CERT_DIR where set), unless
// skipped (then `trusted` is false and `trust_problem` empty). Throws Error when the file cannot
// be opened.
std::vector<SignatureStatus> verify_signatures(mupdf::Context& ctx,
                                               const std::filesystem::path& path,
                                               TrustCheck trust = TrustCheck::kChains);

}  // namespace vardelle
