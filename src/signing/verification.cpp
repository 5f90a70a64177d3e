/*
 * Checks each signed signature field of a PDF: its byte range must run from the file's start to
 * the end of a revision, leaving out exactly the hex string of /Contents, and that string must
 * hold a CMS signature with one signer whose messageDigest matches a digest of the covered bytes
 * and whose signature verifies. When asked, the signer's chain is also built up to the system's
 * trusted roots. verify_signatures reads the raw file, lets MuPDF find the fields through
 * stored_signatures, then passes each through covered_or_problem and check_cms, which fill in one
 * SignatureStatus per field. Every byte check and the digest use the raw bytes read from disk;
 * MuPDF is used only to locate the fields and their values.
 */
#include <fmt/format.h>
#include <openssl/err.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/document_io.h"
#include "signing/openssl_handles.h"
#include "signing/signing.h"
#include "signing/system_roots.h"

namespace vardelle {
namespace fs = std::filesystem;
namespace {

// A signed signature field as the file stores it.
struct StoredSignature {
  // The field's /T, read as a text string.
  std::string field;
  // The /ByteRange numbers in their stored order; covered_or_problem accepts only four, as
  // start/length pairs.
  std::vector<std::int64_t> range;
  // The decoded bytes of /Contents, which are the DER of the CMS signature, with any padding it
  // carries.
  std::string contents;
  // The /M of the signature dictionary, kept unparsed here.
  std::string date;
};

// The signed signature fields of the form, depth first in the order of /Fields and /Kids, each
// once however the tree is tangled. C calls only inside the guarded calls.
std::vector<StoredSignature> stored_signatures(fz_context* ctx, pdf_document* doc) {
  std::vector<StoredSignature> found;
  // Each entry pairs a field with whether its parent was a signature field, so that a kid without
  // an /FT of its own inherits it.
  std::vector<std::pair<pdf_obj*, bool>> to_visit;  // borrowed from the document, which lives on
  // Object numbers already handled, so a field reached twice, or through a loop in /Kids, is
  // handled only once.
  std::unordered_set<int> visited;
  const auto push_kids = [&](pdf_obj* kids, bool signature) {
    int count = 0;
    mupdf::guarded(ctx, [&] { count = pdf_array_len(ctx, kids); });
    // Kids are pushed last to first, so popping from the back visits them in array order: kids [A,
    // B, C] are pushed C, B, A, and A comes off first.
    for (int i = count - 1; i >= 0; --i) {
      pdf_obj* kid = nullptr;
      mupdf::guarded(ctx, [&] { kid = pdf_array_get(ctx, kids, i); });
      to_visit.emplace_back(kid, signature);
    }
  };
  pdf_obj* fields = nullptr;
  mupdf::guarded(
      ctx, [&] { fields = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields"); });
  push_kids(fields, false);
  while (!to_visit.empty()) {
    // Named apart, not as a structured binding: clang 14 cannot capture a binding.
    pdf_obj* const field = to_visit.back().first;
    const bool inherited = to_visit.back().second;
    to_visit.pop_back();
    int number = 0;
    int is_signature = 0;
    int signed_value = 0;
    pdf_obj* kids = nullptr;
    mupdf::guarded(ctx, [&] {
      number = pdf_to_num(ctx, field);
      pdf_obj* type = pdf_dict_get(ctx, field, PDF_NAME(FT));
      // /FT is inheritable, so a field with no /FT counts as a signature field exactly when its
      // parent did.
      is_signature = type != nullptr ? pdf_name_eq(ctx, type, PDF_NAME(Sig)) : inherited;
      // A field has been signed only when its /V is a dictionary; an empty signature field is not
      // collected, but its kids are still walked.
      signed_value = pdf_is_dict(ctx, pdf_dict_get(ctx, field, PDF_NAME(V)));
      kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
    });
    // Direct objects have number 0 and are not tracked. A repeated indirect field is skipped
    // together with its kids.
    if (number > 0 && !visited.insert(number).second) {
      continue;
    }
    if (is_signature != 0 && signed_value != 0) {
      StoredSignature stored;
      const char* name = nullptr;
      const char* date = nullptr;
      const char* contents = nullptr;
      std::size_t contents_size = 0;
      int range_length = 0;
      mupdf::guarded(ctx, [&] {
        pdf_obj* value = pdf_dict_get(ctx, field, PDF_NAME(V));
        name = pdf_dict_get_text_string(ctx, field, PDF_NAME(T));
        date = pdf_dict_get_text_string(ctx, value, PDF_NAME(M));
        pdf_obj* string = pdf_dict_get(ctx, value, PDF_NAME(Contents));
        contents = pdf_to_str_buf(ctx, string);
        contents_size = pdf_to_str_len(ctx, string);
        range_length = pdf_array_len(ctx, pdf_dict_get(ctx, value, PDF_NAME(ByteRange)));
      });
      stored.field = name;
      stored.date = date;
      // The size is given explicitly because DER can contain zero bytes, where a copy that stops
      // at the first zero would cut it short.
      stored.contents.assign(contents, contents_size);
      for (int i = 0; i < range_length; ++i) {
        std::int64_t number_at = 0;
        mupdf::guarded(ctx, [&] {
          number_at = pdf_array_get_int(ctx, pdf_dict_getp(ctx, field, "V/ByteRange"), i);
        });
        stored.range.push_back(number_at);
      }
      found.push_back(std::move(stored));
    }
    // Kids are walked whether or not this field was signed, and they inherit this field's
    // signature type.
    push_kids(kids, is_signature != 0);
  }
  return found;
}

// "YYYY-MM-DD HH:MM:SS UTC" of a PDF date; empty when there is none or it cannot be read.
std::string date_text(fz_context* ctx, const std::string& date) {
  if (date.empty()) {
    return {};
  }
  // If the guarded call does not set it, seconds stays at -1. Any negative result returns the
  // stored text unchanged instead of a formatted UTC time.
  std::int64_t seconds = -1;
  mupdf::guarded(ctx, [&] { seconds = pdf_parse_date(ctx, date.c_str()); });
  return seconds < 0 ? date : ossl::utc_text(std::time_t(seconds));
}

// Whether `end` is where a revision of `bytes` ends: after "%%EOF" and its line end.
bool ends_revision(std::string_view bytes, std::size_t end) {
  // Line ends just before `end` are dropped, so "%%EOF", "%%EOF\n" and "%%EOF\r\n" all count. For
  // a file ending "...%%EOF\r\n" with `end` at its size, two bytes are stripped and the rest ends
  // with the marker.
  std::string_view before = bytes.substr(0, end);
  while (!before.empty() && (before.back() == '\n' || before.back() == '\r')) {
    before.remove_suffix(1);
  }
  return before.ends_with("%%EOF");
}

// The bytes the byte range covers, or why it does not cover what a signature must: the file
// from its start to a revision's end, but exactly the hex string of /Contents.
std::string covered_or_problem(const StoredSignature& stored, std::string_view bytes,
                               std::string& covered) {
  const auto& r = stored.range;
  // The range must be [0, a, b, c], with a hole of at least two bytes for the angle brackets and b
  // + c within the file. [0, 100, 200, 50] passes for a 250-byte file and fails for a 249-byte
  // one.
  if (r.size() != 4 || r[0] != 0 || r[1] < 0 || r[2] < r[1] + 2 || r[3] < 0 ||
      std::uint64_t(r[2] + r[3]) > bytes.size()) {
    return "its byte range is not one of the file";
  }
  const std::size_t hole_start = std::size_t(r[1]);
  const std::size_t hole_end = std::size_t(r[2]);
  std::string hex;
  // Re-encoding /Contents as lowercase hex, and lowercasing the hole below, lets hex written in
  // either case match character for character.
  for (unsigned char c : stored.contents) {
    hex += fmt::format("{:02x}", c);
  }
  // These are the characters strictly between '<' and '>'. For [0, 100, 200, 50] that is bytes 101
  // through 198: 98 hex digits, or 49 bytes of contents.
  std::string hole(bytes.substr(hole_start + 1, hole_end - hole_start - 2));
  std::transform(hole.begin(), hole.end(), hole.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Because the hole must be exactly the delimited hex of this signature, no other part of the
  // file can lie outside what was signed.
  if (bytes[hole_start] != '<' || bytes[hole_end - 1] != '>' || hole != hex) {
    return "what its byte range leaves out is not its signature";
  }
  const std::size_t end = std::size_t(r[2] + r[3]);
  if (!ends_revision(bytes, end)) {
    return "its byte range does not end where a revision of the file ends";
  }
  // The covered bytes are the two pieces on either side of the hole; for [0, 100, 200, 50] that is
  // bytes 0 to 99 followed by bytes 200 to 249. Anything after the range's end is left out.
  covered.assign(bytes.substr(0, hole_start));
  covered.append(bytes.substr(hole_end, end - hole_end));
  return {};
}

// Checks the CMS signature over `covered` into `status`, and its chain unless `trust` skips it.
void check_cms(const std::string& der, const std::string& covered, TrustCheck trust,
               SignatureStatus& status) {
  // d2i advances `at` as it parses; the handle owns the result, and a parse failure leaves it
  // null.
  const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
  const ossl::Cms cms(d2i_CMS_ContentInfo(nullptr, &at, long(der.size())));
  STACK_OF(CMS_SignerInfo)* infos = cms ? CMS_get0_SignerInfos(cms.get()) : nullptr;
  // Exactly one SignerInfo is accepted; none and several are refused alike.
  if (infos == nullptr || sk_CMS_SignerInfo_num(infos) != 1) {
    ERR_clear_error();
    status.problem = "its signature is not a CMS signature with one signer";
    return;
  }
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
  const ossl::CertStack certs(CMS_get1_certs(cms.get()));
  // This matches the certificates carried inside the CMS to its signer, so that get0_algs below
  // can return the signer's certificate. No certificates from outside the signature are offered.
  CMS_set1_signers_certs(cms.get(), nullptr, 0);
  X509* signer = nullptr;
  X509_ALGOR* digest_algorithm = nullptr;
  CMS_SignerInfo_get0_algs(info, nullptr, &signer, &digest_algorithm, nullptr);
  if (signer == nullptr) {
    ERR_clear_error();
    status.problem = "its signature does not carry the signing certificate";
    return;
  }
  status.signer = ossl::common_name(X509_get_subject_name(signer));

  const ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, digest_algorithm);
  const EVP_MD* md = EVP_get_digestbyobj(algorithm);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  const ASN1_OCTET_STRING* signed_digest =
      static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
          info, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
  // This ties the signed attributes to the file: the signer's digest algorithm runs over the
  // covered bytes, and the result must equal the signed messageDigest byte for byte. An unknown
  // algorithm or a missing attribute makes it false.
  status.digest_ok =
      md != nullptr && signed_digest != nullptr &&
      EVP_Digest(covered.data(), covered.size(), digest, &digest_size, md, nullptr) == 1 &&
      std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signed_digest)),
                       std::size_t(ASN1_STRING_length(signed_digest))) ==
          std::string_view(reinterpret_cast<const char*>(digest), digest_size);
  // This checks the signature over the signed attributes with the certificate's key. Only together
  // with digest_ok does it vouch for the file's bytes.
  status.cms_ok = CMS_SignerInfo_verify(info) == 1;
  ERR_clear_error();
  // When both checks fail, only the digest's message is kept.
  if (!status.digest_ok) {
    status.problem = "the file has changed since it was signed (the digest does not match)";
  } else if (!status.cms_ok) {
    status.problem = "the signature does not verify with its certificate";
  }
  // With kSkip, trusted and trust_problem keep whatever values the status had on entry.
  if (trust == TrustCheck::kSkip) {
    return;
  }

  const ossl::Store store(X509_STORE_new());
  const ossl::StoreContext context(X509_STORE_CTX_new());
  // The certificates carried in the CMS are offered only as untrusted intermediates; the chain
  // must end at a root loaded from the system.
  if (store && context && load_system_roots(store.get()) &&
      X509_STORE_CTX_init(context.get(), store.get(), signer, certs.get()) == 1) {
    status.trusted = X509_verify_cert(context.get()) == 1;
    if (!status.trusted) {
      // The verifier's error code is turned into readable text, such as the reason an issuer could
      // not be found.
      status.trust_problem = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    }
  } else {
    status.trust_problem = ossl::last_error("the system's certificate store cannot be read");
  }
  ERR_clear_error();
}

}  // namespace

std::vector<SignatureStatus> verify_signatures(mupdf::Context& ctx, const fs::path& path,
                                               TrustCheck trust) {
  // The whole file is held in memory because the range checks and the digest work on its exact
  // bytes.
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    // Reaching end of file also sets failbit, so only a failure before eof counts as a read error.
    if (!in.eof() && in.fail()) {
      throw Error("Cannot open PDF: cannot read the file");
    }
  }
  mupdf::Document doc = open_document(ctx, path, Reading::kAsNeeded);
  std::vector<SignatureStatus> statuses;
  for (const StoredSignature& stored : stored_signatures(ctx.get(), doc.get())) {
    SignatureStatus status;
    status.field = stored.field;
    status.signing_time = date_text(ctx.get(), stored.date);
    std::string covered;
    status.problem = covered_or_problem(stored, bytes, covered);
    // byte_range_ok is true exactly when covered_or_problem found nothing wrong; check_cms may
    // still set a problem afterwards.
    status.byte_range_ok = status.problem.empty();
    if (status.byte_range_ok) {
      status.signed_end = std::uint64_t(stored.range[2] + stored.range[3]);
      // A signed end short of the file's size means bytes were added after the signature, such as
      // a later revision.
      status.covers_whole_file = status.signed_end == bytes.size();
      check_cms(stored.contents, covered, trust, status);
    }
    statuses.push_back(std::move(status));
  }
  return statuses;
}

}  // namespace vardelle
