#include "signing/system_roots.h"

#ifdef _WIN32
// Before OpenSSL's headers, which undo the names wincrypt.h defines that clash with theirs;
// wincrypt.h itself needs windows.h first.
#include <windows.h>

#include <wincrypt.h>
#endif

#include <openssl/err.h>
#include <openssl/x509.h>

namespace vardelle {

bool load_system_roots(X509_STORE* store) {
  if (X509_STORE_set_default_paths(store) != 1) {
    return false;
  }
#ifdef _WIN32
  if (HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT"); roots != nullptr) {
    for (PCCERT_CONTEXT root = CertEnumCertificatesInStore(roots, nullptr); root != nullptr;
         root = CertEnumCertificatesInStore(roots, root)) {
      const unsigned char* der = root->pbCertEncoded;
      if (X509* cert = d2i_X509(nullptr, &der, long(root->cbCertEncoded)); cert != nullptr) {
        X509_STORE_add_cert(store, cert);  // one already there is refused, harmlessly
        X509_free(cert);
      }
    }
    CertCloseStore(roots, 0);
  }
  ERR_clear_error();
#endif
  return true;
}

}  // namespace vardelle
