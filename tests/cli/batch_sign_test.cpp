// vardelle-batch --sign and --verify, run as a process on generated PDFs with certificates the
// tests make.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"
#include "support/process.h"
#include "support/test_certificates.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;
using test::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;

// Provides a folder holding a certificate from the tests' authority, saved as signer.pfx with the
// password "secret", plus a file holding that password. It also makes a separate home folder so no
// user configuration is picked up.
class BatchSign : public ::testing::Test {
 protected:
  BatchSign() {
    fs::create_directories(home_);
    test::TestCa::get().write_pkcs12(dir_ / "signer.pfx", "secret");
    // The password file ends with a line end; the signing run still succeeds, so the line end is
    // not treated as part of the password.
    test::write_file(dir_ / "password.txt", "secret\n");
  }

  ToolResult run(const std::vector<std::string>& args,
                 std::vector<std::pair<std::string, std::string>> environment = {}) {
    // Extra environment variables are passed to the process; VARDELLE_SIGN_PASSWORD is one way to
    // give the password.
    return test::run_tool(args, test::tool_options(dir_.path(), home_, std::move(environment)));
  }

  void make_pdf(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    test::PdfBuilder builder(ctx_);
    for (int i = 0; i < pages; ++i) {
      builder.add_page();
    }
    builder.save(path);
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Counts occurrences that do not overlap: the search resumes just after each match.
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
      ++n;
    }
    return n;
  }

  mupdf::Context ctx_;
  test::TempDir dir_;
  fs::path home_ = dir_ / "home";
};

TEST_F(BatchSign, ASignedSeamRunVerifiesAndAChangedByteIsCaught) {
  for (int i = 1; i <= 3; ++i) {
    make_pdf(dir_ / "in" / ("contract" + std::to_string(i) + ".pdf"), 3);
  }
  const ToolResult stamped =
      run({"--sign", "signer.pfx", "--sign-password-file", "password.txt", "--mode", "cross_page",
           "--also", "last_page", "--output", "out", "in"});
  ASSERT_EQ(stamped.status, 0) << stamped.out << stamped.err;
  EXPECT_THAT(stamped.out, HasSubstr("[stamp_pdf] Signed by Vardelle Test Signer on page 3"));
  // The password must not appear on either output stream.
  EXPECT_THAT(stamped.out + stamped.err, Not(HasSubstr("secret")));

  const std::vector<std::string> outputs = {
      "out/stamped_contract1.pdf", "out/stamped_contract2.pdf", "out/stamped_contract3.pdf"};
  std::vector<std::string> args = {"--verify"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  const ToolResult verified = run(args);
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  // Each of the three files must show as unchanged, signed by the test signer, and signed over the
  // whole file; the run exits 0.
  EXPECT_EQ(count(verified.out, "    文档完整: 是\n"), 3u) << verified.out;
  EXPECT_EQ(count(verified.out, "    签名者: Vardelle Test Signer\n"), 3u) << verified.out;
  EXPECT_EQ(count(verified.out, "    签名范围: 整个文件\n"), 3u) << verified.out;
  EXPECT_THAT(verified.out, HasSubstr("    签名时间: "));
  // The certificate is reported as untrusted, and verification still exits 0 because integrity,
  // signer and range all pass.
  EXPECT_THAT(verified.out, HasSubstr("    证书: 不受信任（"));

  std::string bytes = test::read_file(dir_ / outputs[1]);
  // Flipping the lowest bit of one byte in the second output is enough for verification to report
  // the file as changed and exit 1.
  bytes[bytes.size() / 4] ^= 1;
  test::write_file(dir_ / outputs[1], bytes);
  const ToolResult changed = run(args);
  EXPECT_EQ(changed.status, 1) << changed.out;
  EXPECT_THAT(changed.out, HasSubstr("    文档完整: 否（"));

  // An input that carries no signature also makes verification exit 1.
  const ToolResult unsigned_file = run({"--verify", "in/contract1.pdf"});
  EXPECT_EQ(unsigned_file.status, 1);
  EXPECT_THAT(unsigned_file.out, HasSubstr("  没有签名\n"));
}

TEST_F(BatchSign, ACertificateThatCannotSignStopsTheRunBeforeAnyFile) {
  make_pdf(dir_ / "in.pdf", 1);
  test::TestCa::get().write_pkcs12(dir_ / "expired.pfx", "secret",
                                   {.valid_from_days = -30, .valid_to_days = -2});
  test::TestCa::get().write_pkcs12(dir_ / "encipher.pfx", "secret", {.signing_usage = false});
  test::write_file(dir_ / "text.pfx", "not a certificate");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string message;
  };
  // Every case must stop before any file is touched: exit status 2, the message on standard error,
  // and no output folder created.
  const Case cases[] = {
      {{"--sign", "signer.pfx"}, {{"VARDELLE_SIGN_PASSWORD", "wrong"}}, "wrong password"},
      {{"--sign", "text.pfx", "--sign-password-file", "password.txt"}, {}, "is not a PKCS#12"},
      {{"--sign", "expired.pfx"}, {{"VARDELLE_SIGN_PASSWORD", "secret"}}, "expired on"},
      {{"--sign", "encipher.pfx"}, {{"VARDELLE_SIGN_PASSWORD", "secret"}}, "not allowed to sign"},
      // Standard input is no terminal here, and nothing else gives the password.
      {{"--sign", "signer.pfx"}, {}, "--sign needs the certificate's password"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", "out", "in.pdf"});
    const ToolResult result = run(args, c.environment);
    EXPECT_EQ(result.status, 2) << c.args[1];
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.args[1];
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.args[1];
  }
}

}  // namespace
}  // namespace vardelle
