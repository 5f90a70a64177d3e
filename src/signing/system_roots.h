#pragma once

#include <openssl/x509_vfy.h>

namespace vardelle {

// Adds to `store` the roots the system trusts: those in OpenSSL's default places (SSL_CERT_FILE,
// SSL_CERT_DIR, its own folder), and on Windows the system's store of trusted roots, where
// Windows keeps them. False when the default places cannot be read.
bool load_system_roots(X509_STORE* store);

}  // namespace vardelle
