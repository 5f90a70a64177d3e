// Signed outputs: each is checked by our verifier and, where poppler's pdfsig is installed, by
// another reader. The certificates are made by the tests (support/test_certificates.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "pdf/document_io.h"
#include "signing/signing.h"
#include "support/pdf_test_support.h"
#include "support/process.h"
#include "support/test_certificates.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every PKCS#12 file here is written and loaded with this one password, which holds non-ASCII
// characters and a space.
constexpr const char* kPassword = "密码 pass";

// Sets the environment variable `name` to `value`, or removes it for an empty value.
void set_variable(const char* name, const std::string& value) {
#ifdef _WIN32
  // On Windows, _putenv_s with an empty value removes the variable; elsewhere unsetenv removes it
  // and setenv replaces any value already set.
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
#endif
}

// Each test gets a fresh mupdf context and its own temporary directory, and every file it writes
// goes into that directory.
class Signing : public ::testing::Test {
 protected:
  // A PKCS#12 file for a signer as `spec` says.
  fs::path pkcs12(const std::string& name, const test::SignerSpec& spec = {}) {
    // The file is named after name, so a test that needs several signers must give each a
    // different name or the later file overwrites the earlier one.
    const fs::path path = dir / (name + ".pfx");
    test::TestCa::get().write_pkcs12(path, kPassword, spec);
    return path;
  }

  SigningIdentity identity(const std::string& name = "signer", const test::SignerSpec& spec = {}) {
    // The identity is checked against the current time, so the validity days in spec count from
    // now.
    return SigningIdentity::load(pkcs12(name, spec), kPassword, std::time(nullptr));
  }

  fs::path make_pdf(const fs::path& path, int pages) {
    test::PdfBuilder builder(ctx);
    for (int i = 0; i < pages; ++i) {
      builder.add_page();
    }
    builder.save(path);
    return path;
  }

  void stamp(const fs::path& input, const fs::path& output, const SigningIdentity& signer,
             const std::string& mode = "last_page", const std::string& whole = "none") {
    // Only the mode and the whole-seal choice vary: every stamp uses the test seal, and the log is
    // collected and then dropped.
    StampSettings settings;
    settings.stamp_mode = mode;
    settings.seam_whole_seal = whole;
    BufferedLog log;
    stamp_document(ctx, input, output, settings, std::make_shared<const Raster>(test::test_seal()),
                   log, nullptr, &signer);
  }

  // The page (from 0) and /Rect of the only signature widget of `file`.
  std::pair<int, fz_rect> widget_of(const fs::path& file) {
    mupdf::Document doc = open_document(ctx, file);
    int page = -1;
    fz_rect rect{};
    mupdf::guarded(ctx.get(), [&] {
      // Reads the first entry of Root/AcroForm/Fields, so the file must hold just one signature
      // field; its /P gives the page and its /Rect the widget area, which is empty for an
      // invisible signature.
      pdf_obj* field = pdf_array_get(
          ctx.get(),
          pdf_dict_getp(ctx.get(), pdf_trailer(ctx.get(), doc.get()), "Root/AcroForm/Fields"), 0);
      page =
          pdf_lookup_page_number(ctx.get(), doc.get(), pdf_dict_get(ctx.get(), field, PDF_NAME(P)));
      rect = pdf_dict_get_rect(ctx.get(), field, PDF_NAME(Rect));
    });
    return {page, rect};
  }

  mupdf::Context ctx;
  test::TempDir dir;
};

TEST_F(Signing, AnIdentityShowsItsSubjectAndValidity) {
  const std::time_t now = std::time(nullptr);
  const SigningIdentity signer = identity("signer", {.common_name = "上海某某有限公司"});
  EXPECT_EQ(signer.common_name(), "上海某某有限公司");
  EXPECT_EQ(signer.subject(), "CN=上海某某有限公司,O=Vardelle Tests");
  // By default the certificate runs from one day before now to 365 days after; 60 seconds allow
  // for the time the test takes.
  EXPECT_NEAR(double(signer.not_before()), double(now - 86400), 60);
  EXPECT_NEAR(double(signer.not_after()), double(now + 365 * 86400), 60);
}

TEST_F(Signing, AnIdentityThatCannotSignIsRefusedWithItsReason) {
  using Kind = SigningError::Kind;
  test::write_file(dir / "text.pfx", "not a certificate");
  struct Case {
    fs::path file;
    std::string password;
    Kind kind;
    std::string message;
  };
  // The text file is written once above; each other case builds a certificate that fails in just
  // one way.
  const Case cases[] = {
      {pkcs12("good"), "wrong", Kind::kWrongPassword, "wrong password"},
      {dir / "text.pfx", kPassword, Kind::kNotPkcs12, "is not a PKCS#12 certificate file"},
      {pkcs12("nokey", {.with_key = false}), kPassword, Kind::kNoPrivateKey, "no private key"},
      {pkcs12("expired", {.valid_from_days = -30, .valid_to_days = -1}), kPassword, Kind::kExpired,
       "expired on"},
      {pkcs12("future", {.valid_from_days = 2, .valid_to_days = 30}), kPassword, Kind::kNotYetValid,
       "is not valid before"},
      {pkcs12("encipher", {.signing_usage = false}), kPassword, Kind::kNoSigningUsage,
       "not allowed to sign"},
  };
  for (const Case& c : cases) {
    try {
      SigningIdentity::load(c.file, c.password, std::time(nullptr));
      // ADD_FAILURE and not FAIL, so a file that loads by mistake does not stop the remaining
      // cases.
      ADD_FAILURE() << c.file << " loaded";
    } catch (const SigningError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.file;
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.file;
    }
  }
}

// Where each mode puts the signature: over the last whole seal, or invisible on the last page.
TEST_F(Signing, EachModeSignsOverItsWholeSealAndVerifies) {
  const SigningIdentity signer = identity();
  const fs::path input = make_pdf(dir / "in.pdf", 3);
  struct Case {
    std::string mode;
    std::string whole;
    int page;
    bool visible;
  };
  // The page modes sign over the seal on the page given; cross_page without a whole seal signs
  // invisibly on the last page, and with a whole seal on the first page it signs visibly there.
  const Case cases[] = {{"first_page", "none", 0, true},
                        {"last_page", "none", 2, true},
                        {"all_pages", "none", 2, true},
                        {"cross_page", "none", 2, false},
                        {"cross_page", "first_page", 0, true}};
  for (const Case& c : cases) {
    const fs::path output = dir / (c.mode + "_" + c.whole + ".pdf");
    stamp(input, output, signer, c.mode, c.whole);
    // Exactly one signature, intact and covering every byte of the output file, with the default
    // signer's name and a UTC signing time.
    const std::vector<SignatureStatus> statuses = verify_signatures(ctx, output);
    ASSERT_EQ(statuses.size(), 1u) << c.mode;
    EXPECT_TRUE(statuses[0].intact()) << c.mode << ": " << statuses[0].problem;
    EXPECT_TRUE(statuses[0].covers_whole_file) << c.mode;
    EXPECT_EQ(statuses[0].signer, "Vardelle Test Signer");
    EXPECT_THAT(statuses[0].signing_time, HasSubstr(" UTC"));
    const auto [page, rect] = widget_of(output);
    EXPECT_EQ(page, c.page) << c.mode;
    // The corner seal of the page modes: 100 points, 50 in from the bottom-right corner.
    EXPECT_EQ(fz_is_empty_rect(rect), !c.visible) << c.mode;
    if (c.visible && c.mode != "cross_page") {
      EXPECT_NEAR(rect.x1, 595 - 50, 1) << c.mode;
      EXPECT_NEAR(rect.y0, 50, 1) << c.mode;
    }
  }
  // The empty appearance leaves the seal as the page shows it.
  EXPECT_EQ(test::render_page(ctx, dir / "last_page_none.pdf", 2).at(395 + 120, 642 + 20),
            test::kRed);
}

TEST_F(Signing, AnyByteChangedAfterSigningIsDetected) {
  const fs::path output = dir / "signed.pdf";
  stamp(make_pdf(dir / "in.pdf", 1), output, identity());
  const std::string bytes = test::read_file(output);
  // Bytes the signature covers, on either side of its hole, and the signature itself (the
  // hole's zeros after it are no part of the document).
  const std::size_t hole = bytes.find("/Contents<") + 9;
  const std::size_t hole_end = bytes.find('>', hole) + 1;
  // Positions taken: two early in the file, the byte just before the hole, one inside the
  // signature, the byte just after the hole, one further on and one near the end.
  for (const std::size_t at : {std::size_t(20), std::size_t(300), hole - 1, hole + 40, hole_end,
                               hole_end + 100, bytes.size() - 8}) {
    std::string changed = bytes;
    // Writing '1' over '0' and '0' over anything else always changes the byte, and inside the hex
    // string the result is still a valid digit.
    changed[at] = changed[at] == '0' ? '1' : '0';
    test::write_file(dir / "changed.pdf", changed);
    bool intact = false;
    try {
      const std::vector<SignatureStatus> statuses = verify_signatures(ctx, dir / "changed.pdf");
      // A file with no signature at all counts as not intact, and so does a file where any one
      // signature fails.
      intact = !statuses.empty();
      for (const SignatureStatus& status : statuses) {
        intact = intact && status.intact();
      }
    } catch (const Error&) {
      // The change broke the file itself.
    }
    EXPECT_FALSE(intact) << "byte " << at << " of " << bytes.size();
  }
}

TEST_F(Signing, ASignedOutputSignedAgainKeepsBothSignaturesValid) {
  const fs::path first = dir / "first.pdf";
  const fs::path second = dir / "second.pdf";
  stamp(make_pdf(dir / "in.pdf", 2), first, identity("a", {.common_name = "First Company"}));
  // The second signing stamps the already signed file on its first page, with another signer.
  stamp(first, second, identity("b", {.common_name = "Second Company"}), "first_page");

  const std::vector<SignatureStatus> statuses = verify_signatures(ctx, second);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].signer, "First Company");
  EXPECT_EQ(statuses[1].signer, "Second Company");
  for (const SignatureStatus& status : statuses) {
    EXPECT_TRUE(status.intact()) << status.field << ": " << status.problem;
  }
  // The first signature ends where the first file ended, so the second signing appended to the
  // file and left the signed bytes as they were.
  EXPECT_EQ(statuses[0].signed_end, fs::file_size(first));
  EXPECT_FALSE(statuses[0].covers_whole_file);
  EXPECT_TRUE(statuses[1].covers_whole_file);

  // Another reader agrees, where it is installed.
  const fs::path said = dir / "pdfsig.txt";
  // A result of -1 from run_process, or no output file, is taken to mean pdfsig cannot run, and
  // the rest of the test is skipped.
  if (test::run_process("pdfsig", {second.string()}, {.out = said}) == -1 || !fs::exists(said)) {
    GTEST_SKIP() << "pdfsig is not installed";
  }
  const std::string text = test::read_file(said);
  EXPECT_THAT(text, HasSubstr("Signature #2"));
  EXPECT_EQ(text.find("Signature is Invalid"), std::string::npos) << text;
  std::size_t valid = 0;
  // Counts each occurrence; ++at moves past every match, so the next find starts beyond it.
  for (std::size_t at = 0; (at = text.find("Signature is Valid.", at)) != std::string::npos; ++at) {
    ++valid;
  }
  EXPECT_EQ(valid, 2u) << text;
  EXPECT_THAT(text, HasSubstr("ETSI.CAdES.detached"));
}

TEST_F(Signing, AnEncryptedFileIsNotSignedAndNothingIsWritten) {
  // The output lies in a subdirectory that is not yet made, and after the refusal the file must
  // still not exist.
  const fs::path output = dir / "out" / "signed.pdf";
  try {
    stamp(fs::path(VARDELLE_TEST_DATA) / "owner-password-empty-stream.pdf", output, identity());
    ADD_FAILURE() << "signed";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "an encrypted file cannot be signed");
  }
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(Signing, TheChainIsTrustedOnlyWhereTheStoreHoldsItsRoot) {
  const fs::path output = dir / "signed.pdf";
  stamp(make_pdf(dir / "in.pdf", 1), output, identity());
  std::vector<SignatureStatus> statuses = verify_signatures(ctx, output);
  ASSERT_EQ(statuses.size(), 1u);
  // With no store holding the test root, the chain must be reported as untrusted and a reason
  // given.
  EXPECT_FALSE(statuses[0].trusted);
  EXPECT_FALSE(statuses[0].trust_problem.empty());

  test::TestCa::get().write_root_pem(dir / "root.pem");
  // The test expects verify_signatures to take its trusted roots from the file SSL_CERT_FILE
  // names; the variable is cleared before any assertion, so a failure cannot leave it set for
  // later tests.
  set_variable("SSL_CERT_FILE", (dir / "root.pem").string());
  statuses = verify_signatures(ctx, output);
  set_variable("SSL_CERT_FILE", "");
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(statuses[0].trusted) << statuses[0].trust_problem;
}

}  // namespace
}  // namespace vardelle
