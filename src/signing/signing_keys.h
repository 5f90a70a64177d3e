#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "signing/openssl_handles.h"
#include "signing/signing.h"

namespace vardelle {

// What a SigningIdentity holds.
struct SigningKeys {
  ossl::Key key;
  ossl::Cert cert;
  ossl::CertStack chain;  // the other certificates of the file; never null
  std::string subject;
  std::string common_name;
  std::time_t not_before = 0;
  std::time_t not_after = 0;
};

// The bytes a signature by `identity` takes at most, with room to spare: what the signature
// dictionary reserves for it.
std::size_t signature_room(const SigningIdentity& identity);

}  // namespace vardelle
