// Stamping and rendering on several threads at once, each with its own context and documents,
// as a run's jobs and the preview do: the stamping threads with clones of the base context (the
// window's worker) or with independent contexts (the batch run's jobs), sharing one seal cache,
// beside a rendering clone. Under ThreadSanitizer (our code; the MuPDF archive is
// not instrumented):
//   cmake -S . -B build-tsan -G Ninja -DVARDELLE_TSAN=ON &&
//   cmake --build build-tsan --target engine_tests &&
//   build-tsan/tests/engine_tests --gtest_filter='ConcurrentMupdf.*'
// Helgrind also sees inside MuPDF (it reports races there when the context's locks do nothing):
//   valgrind --tool=helgrind --error-exitcode=9 build/tests/engine_tests
//     --gtest_filter='ConcurrentMupdf.*'

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "output/stamp_document.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

class ConcurrentMupdf : public ::testing::TestWithParam<bool> {
 protected:
  mupdf::Context stamping_context() const {
    return GetParam() ? mupdf::Context::independent() : mupdf::Context();
  }
};

TEST_P(ConcurrentMupdf, StampingBesideRenderingAndAnotherStampingThread) {
  test::TempDir dir;
  const fs::path input = dir / "in.pdf";
  {
    mupdf::Context ctx;
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < 8; ++i) {
      pdf.add_page();
    }
    pdf.save(input);
  }
  mupdf::Context main_ctx;
  const test::Render reference = test::render_page(main_ctx, input, 3);

  StampSettings settings;
  settings.stamp_mode = "all_pages";
  const SealImage seal = std::make_shared<const Raster>(test::test_seal());
  SealCache cache;
  constexpr int kRounds = 6;

  auto stamper = [&](const std::string& name, bool& finished) {
    mupdf::Context ctx = stamping_context();
    for (int round = 0; round < kRounds; ++round) {
      BufferedLog log;
      stamp_document(ctx, input, dir / (name + std::to_string(round) + ".pdf"), settings, seal, log,
                     &cache);
    }
    finished = true;
  };
  int identical_renders = 0;
  auto renderer = [&] {
    mupdf::Context ctx;
    for (int round = 0; round < kRounds * 2; ++round) {
      const test::Render render = test::render_page(ctx, input, 3);
      identical_renders += test::differences_outside(render, reference, {0, 0, 0, 0}) == 0;
    }
  };

  bool first_finished = false;
  bool second_finished = false;
  std::thread first(stamper, "a", std::ref(first_finished));
  std::thread second(stamper, "b", std::ref(second_finished));
  std::thread third(renderer);
  first.join();
  second.join();
  third.join();

  EXPECT_TRUE(first_finished);
  EXPECT_TRUE(second_finished);
  EXPECT_EQ(identical_renders, kRounds * 2);
  for (const char* name : {"a", "b"}) {
    for (int round = 0; round < kRounds; ++round) {
      const fs::path output = dir / (name + std::to_string(round) + ".pdf");
      EXPECT_EQ(test::read_facts(main_ctx, output).image_objects, 2) << output;
      const test::Render stamped = test::render_page(main_ctx, output, 7);
      EXPECT_TRUE(test::near(stamped.at(395 + 120, 642 + 20), test::kRed)) << output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Contexts, ConcurrentMupdf, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Independent" : "Cloned";
                         });

}  // namespace
}  // namespace vardelle
