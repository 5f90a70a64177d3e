/*
 * Builds a detached CMS signature over a stream of bytes and offers it to MuPDF through its pkcs7
 * signer interface. sign_detached starts a partial CMS with the identity's certificate and chain,
 * pushes the caller's bytes through OpenSSL's digesting BIO and finalises it;
 * sign_without_signing_time then deletes the signing-time attribute OpenSSL added and signs the
 * remaining attributes again, using signed_attributes_der to rebuild the bytes the signature
 * covers. Pkcs7Signer puts MuPDF's function table first and adds a reference count, the identity
 * and a size limit, so each callback casts MuPDF's pointer back to the whole struct. create_digest
 * connects a MuPDF stream to sign_detached.
 */
#include <openssl/err.h>
#include <openssl/ess.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "signing/signing.h"
#include "signing/signing_keys.h"

namespace vardelle {
namespace {

// The DER encoding of the signer's signed attributes as the signature covers them: a SET OF,
// its members in the order of their encodings.
std::vector<std::uint8_t> signed_attributes_der(CMS_SignerInfo* info) {
  // Each attribute is encoded on its own so the encodings can be sorted; the signature must cover
  // the SET OF in exactly the order DER gives it.
  std::vector<std::vector<std::uint8_t>> members;
  std::size_t length = 0;
  for (int i = 0; i < CMS_signed_get_attr_count(info); ++i) {
    unsigned char* der = nullptr;
    const int size = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(info, i), &der);
    if (size <= 0) {
      throw Error(ossl::last_error("cannot encode a signed attribute"));
    }
    members.emplace_back(der, der + size);
    OPENSSL_free(der);
    length += std::size_t(size);
  }
  // Sorted bytewise, in the vector's lexicographic order.
  std::sort(members.begin(), members.end());
  std::vector<std::uint8_t> set{0x31};
  // DER length: the short form below 128, otherwise 0x80 plus the count of big-endian bytes; a
  // 300-byte body (0x012C) gives the header 0x31 0x82 0x01 0x2C.
  if (length < 0x80) {
    set.push_back(std::uint8_t(length));
  } else {
    std::vector<std::uint8_t> digits;
    for (std::size_t rest = length; rest > 0; rest >>= 8) {
      digits.insert(digits.begin(), std::uint8_t(rest & 0xff));
    }
    set.push_back(std::uint8_t(0x80 | digits.size()));
    set.insert(set.end(), digits.begin(), digits.end());
  }
  for (const auto& member : members) {
    set.insert(set.end(), member.begin(), member.end());
  }
  return set;
}

// Signs the signer's signed attributes again once OpenSSL's signing-time attribute is taken
// out: OpenSSL 3.0 always adds one, and a PAdES signature carries its time in /M instead.
void sign_without_signing_time(CMS_SignerInfo* info, EVP_PKEY* key) {
  // Deleted before encoding, so the new signature covers only the attributes that stay in the
  // SignerInfo.
  const int at = CMS_signed_get_attr_by_NID(info, NID_pkcs9_signingTime, -1);
  if (at >= 0) {
    X509_ATTRIBUTE_free(CMS_signed_delete_attr(info, at));
  }
  const std::vector<std::uint8_t> attributes = signed_attributes_der(info);
  const ossl::MdContext md(EVP_MD_CTX_new());
  std::size_t size = 0;
  // The first EVP_DigestSign has no buffer and only reports the largest possible size; the second
  // writes the signature and sets size to the real length.
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &size, attributes.data(), attributes.size()) != 1) {
    throw Error(ossl::last_error("cannot sign"));
  }
  std::vector<unsigned char> signature(size);
  // The new value replaces the signature in the SignerInfo; it is made with SHA-256, the same
  // digest that sign_detached passes to CMS_add1_signer.
  if (EVP_DigestSign(md.get(), signature.data(), &size, attributes.data(), attributes.size()) !=
          1 ||
      ASN1_STRING_set(CMS_SignerInfo_get0_signature(info), signature.data(), int(size)) != 1) {
    throw Error(ossl::last_error("cannot sign"));
  }
}

// MuPDF's signer: the interface first, so MuPDF's pointer is this object's.
struct Pkcs7Signer {
  // Must stay the first member: every callback reinterpret_casts MuPDF's pointer to Pkcs7Signer,
  // which works only while base sits at offset zero.
  pdf_pkcs7_signer base;
  // Starts at 1 for the pointer new_pkcs7_signer returns; keep_signer adds one, drop_signer takes
  // one away and deletes the object at zero.
  std::atomic<int> references{1};
  SigningIdentity identity;
  // signature_room's estimate, fixed when the signer is made.
  std::size_t max_size;
};

pdf_pkcs7_signer* keep_signer(fz_context*, pdf_pkcs7_signer* signer) {
  ++reinterpret_cast<Pkcs7Signer*>(signer)->references;
  return signer;
}

void drop_signer(fz_context*, pdf_pkcs7_signer* signer) {
  auto* self = reinterpret_cast<Pkcs7Signer*>(signer);
  if (self != nullptr && --self->references == 0) {
    delete self;
  }
}

// Only cn is filled in; fz_calloc leaves every other field zeroed.
pdf_pkcs7_distinguished_name* signing_name(fz_context* ctx, pdf_pkcs7_signer* signer) {
  const SigningIdentity& identity = reinterpret_cast<Pkcs7Signer*>(signer)->identity;
  auto* name = static_cast<pdf_pkcs7_distinguished_name*>(
      fz_calloc(ctx, 1, sizeof(pdf_pkcs7_distinguished_name)));
  name->cn = fz_strdup(ctx, identity.common_name().c_str());
  return name;
}

size_t max_digest_size(fz_context*, pdf_pkcs7_signer* signer) {
  return reinterpret_cast<Pkcs7Signer*>(signer)->max_size;
}

// Reads the stream within fz_try, the C++ work outside it; a failure gives 0, as MuPDF expects.
int create_digest(fz_context* ctx, pdf_pkcs7_signer* signer, fz_stream* in, unsigned char* digest,
                  size_t digest_len) noexcept {
  // Nothing may escape into MuPDF's C code, so C++ exceptions are caught here and MuPDF errors
  // inside the read lambda.
  auto* self = reinterpret_cast<Pkcs7Signer*>(signer);
  try {
    bool failed = false;
    const std::vector<std::uint8_t> der =
        sign_detached(self->identity, [&](std::uint8_t* buffer, std::size_t size) {
          std::size_t got = 0;
          fz_var(got);
          fz_try(ctx) {
            got = fz_read(ctx, in, buffer, size);
          }
          fz_catch(ctx) {
            failed = true;
          }
          // After a failed read the lambda returns 0, which ends sign_detached's loop just as the
          // end of the stream would; failed then discards the signature that results.
          return failed ? 0 : got;
        });
    // If the DER does not fit in digest_len, nothing is copied and 0 is returned.
    if (failed || der.size() > digest_len) {
      return 0;
    }
    std::memcpy(digest, der.data(), der.size());
    return int(der.size());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::vector<std::uint8_t> sign_detached(
    const SigningIdentity& identity,
    const std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>& read) {
  const SigningKeys& keys = identity.keys();
  // CMS_PARTIAL leaves the structure open for CMS_add1_signer; CMS_DETACHED keeps the content out
  // of the signature; CMS_BINARY skips MIME line-ending translation.
  const ossl::Cms cms(CMS_sign(nullptr, nullptr, keys.chain.get(), nullptr,
                               CMS_PARTIAL | CMS_DETACHED | CMS_BINARY));
  CMS_SignerInfo* info =
      cms ? CMS_add1_signer(cms.get(), keys.cert.get(), keys.key.get(), EVP_sha256(),
                            CMS_BINARY | CMS_NOSMIMECAP | CMS_CADES)
          : nullptr;
  if (info == nullptr) {
    throw Error(ossl::last_error("cannot make the signature"));
  }
  {
    // Everything written to this BIO chain is hashed; the Bio owner frees the whole chain when the
    // block ends.
    BIO* data = CMS_dataInit(cms.get(), nullptr);
    if (data == nullptr) {
      throw Error(ossl::last_error("cannot make the signature"));
    }
    const ossl::Bio chain(data);
    std::vector<std::uint8_t> buffer(64 * 1024);
    // Reads 64 KiB at a time until read returns 0; a short BIO_write counts as a failure.
    for (std::size_t got; (got = read(buffer.data(), buffer.size())) > 0;) {
      if (BIO_write(data, buffer.data(), int(got)) != int(got)) {
        throw Error(ossl::last_error("cannot make the signature"));
      }
    }
    // CMS_dataFinal sets the message digest and signs. That signature still covers OpenSSL's
    // signing time, so it is replaced below.
    if (CMS_dataFinal(cms.get(), data) != 1) {
      throw Error(ossl::last_error("cannot make the signature"));
    }
  }
  sign_without_signing_time(info, keys.key.get());
  unsigned char* der = nullptr;
  const int size = i2d_CMS_ContentInfo(cms.get(), &der);
  if (size <= 0) {
    throw Error(ossl::last_error("cannot encode the signature"));
  }
  std::vector<std::uint8_t> signature(der, der + size);
  OPENSSL_free(der);
  return signature;
}

std::size_t signature_room(const SigningIdentity& identity) {
  const SigningKeys& keys = identity.keys();
  // The certificate's DER size, the key's largest signature size counted twice, and each chain
  // certificate. For example, a 1,200-byte certificate, a 2048-bit RSA key (256) and one
  // 1,100-byte chain certificate give 1200 + 512 + 1100 + 4096 = 6908 bytes.
  std::size_t room = std::size_t(i2d_X509(keys.cert.get(), nullptr)) +
                     std::size_t(EVP_PKEY_get_size(keys.key.get())) * 2;
  for (int i = 0; i < sk_X509_num(keys.chain.get()); ++i) {
    room += std::size_t(i2d_X509(sk_X509_value(keys.chain.get(), i), nullptr));
  }
  // The signed attributes (the signing certificate's hash, issuer and serial) and the structure.
  return room + 4096;
}

pdf_pkcs7_signer* new_pkcs7_signer(fz_context* ctx, const SigningIdentity& identity) {
  // nothrow, so a failed allocation becomes a MuPDF memory error through fz_throw and no
  // std::bad_alloc crosses into C callers.
  auto* signer = new (std::nothrow)
      Pkcs7Signer{{keep_signer, drop_signer, signing_name, max_digest_size, create_digest},
                  1,
                  identity,
                  signature_room(identity)};
  if (signer == nullptr) {
    fz_throw(ctx, FZ_ERROR_MEMORY, "cannot make the signer");
  }
  // The address of base is the address of the whole Pkcs7Signer, which the callbacks rely on.
  return &signer->base;
}

}  // namespace vardelle
