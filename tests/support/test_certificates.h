#pragma once

// Certificates made at run time for the signing tests: a self-signed root, an intermediate it
// signs, and signers the intermediate signs, written as PKCS#12 files. Nothing here is a real
// party's key; nothing is kept after the test.

#include <filesystem>
#include <string>

namespace vardelle::test {

// A signer's certificate as a test wants it.
struct SignerSpec {
  std::string common_name = "Vardelle Test Signer";
  long valid_from_days = -1;  // days from now
  long valid_to_days = 365;
  bool signing_usage = true;  // digitalSignature and nonRepudiation, else keyEncipherment only
  bool with_key = true;       // the PKCS#12 file holds the private key
};

// A root and an intermediate, made once per test program (RSA-2048 keys take a while).
class TestCa {
 public:
  static const TestCa& get();

  // Writes a PKCS#12 file for a new signer as `spec` says, its chain the intermediate and the
  // root, protected by `password`.
  void write_pkcs12(const std::filesystem::path& path, const std::string& password,
                    const SignerSpec& spec = {}) const;
  // Writes the root certificate as PEM, for a trust store.
  void write_root_pem(const std::filesystem::path& path) const;

  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;
  ~TestCa();

 private:
  TestCa();
  struct Parts;
  Parts* parts_;
};

}  // namespace vardelle::test
