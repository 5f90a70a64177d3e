// Signed inputs: the seal is added as an incremental update, so the signature made over the
// input's bytes still verifies; where that cannot be done, the file fails rather than its
// signature. tests/data/signed.pdf is a one-page file signed with a throwaway certificate
// (tests/data/make_signed_pdf.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "support/pdf_test_support.h"
#include "support/process.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

const fs::path kSigned = fs::path(VARDELLE_TEST_DATA) / "signed.pdf";

StampReport stamp(mupdf::Context& ctx, const fs::path& input, const fs::path& output,
                  BufferedLog& log) {
  StampSettings settings;
  settings.stamp_mode = "all_pages";
  return stamp_document(ctx, input, output, settings,
                        std::make_shared<const Raster>(test::test_seal()), log);
}

// What poppler's pdfsig says of the file's signatures, or nothing where it is not installed.
std::optional<std::string> pdfsig_says(const fs::path& file, const fs::path& folder) {
  const fs::path said = folder / "pdfsig.txt";
  if (test::run_process("pdfsig", {file.string()}, {.out = said}) == -1 || !fs::exists(said)) {
    return std::nullopt;
  }
  return test::read_file(said);
}

TEST(SignedInput, GetsTheSealAsAnUpdateAfterItsOwnBytesSoItsSignatureStillVerifies) {
  mupdf::Context ctx;
  test::TempDir dir;
  const fs::path output = dir / "stamped_signed.pdf";
  BufferedLog log;

  const StampReport report = stamp(ctx, kSigned, output, log);

  EXPECT_FALSE(report.repaired);
  const std::string input_bytes = test::read_file(kSigned);
  const std::string output_bytes = test::read_file(output);
  ASSERT_GT(output_bytes.size(), input_bytes.size());
  EXPECT_EQ(output_bytes.substr(0, input_bytes.size()), input_bytes);
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[stamp_pdf] Signed file: the seal is added as an incremental update, so "
                      "its signatures stay valid"),
            lines.end());
  const test::Render page = test::render_page(ctx, output, 0);
  EXPECT_EQ(page.at(395 + 120, 642 + 20), test::kRed);

  const std::optional<std::string> before = pdfsig_says(kSigned, dir.path());
  if (!before) {
    GTEST_SKIP() << "pdfsig is not installed: the signature itself is not verified";
  }
  ASSERT_NE(before->find("Signature is Valid."), std::string::npos) << *before;
  const std::optional<std::string> after = pdfsig_says(output, dir.path());
  EXPECT_NE(after->find("Signature is Valid."), std::string::npos) << *after;
}

TEST(SignedInput, ThatHadToBeRepairedFailsRatherThanLoseItsSignature) {
  mupdf::Context ctx;
  test::TempDir dir;
  std::string damaged = test::read_file(kSigned);
  // A cross-reference that points nowhere: MuPDF rebuilds it from the objects it finds.
  const std::size_t at = damaged.rfind("startxref\n") + 10;
  damaged.replace(at, damaged.find('\n', at) - at, "17");
  test::write_file(dir / "signed.pdf", damaged);
  BufferedLog log;

  try {
    stamp(ctx, dir / "signed.pdf", dir / "out" / "stamped_signed.pdf", log);
    ADD_FAILURE() << "stamped";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "The file is signed, and stamping it would break its signatures: the file is "
                 "damaged and had to be repaired");
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "stamped_signed.pdf"));
}

}  // namespace
}  // namespace vardelle
