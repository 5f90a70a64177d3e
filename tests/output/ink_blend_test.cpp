// The seal drawn as ink: black text under it stays black, where the normal blend covers it with
// the seal's colour; the seam strips and the preview alike.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "preview/overlay.h"
#include "preview/preview_document.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Pixels of `box` (x0, y0, x1, y1) brighter than a dark grey: the seal's colour over black.
int bright_pixels(const test::Render& render, fz_irect box) {
  int bright = 0;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const test::Rgb p = render.at(x, y);
      bright += (299 * p.r + 587 * p.g + 114 * p.b) / 1000 > 60;
    }
  }
  return bright;
}

TEST(InkBlend, BlackUnderTheSealOrItsStripStaysDarkOnlyAsInk) {
  const struct {
    const char* mode;
    std::string black;  // a black square under where the seal goes
    fz_irect seal;      // where the seal goes, in pixels of the rendered page
  } cases[] = {
      {"all_pages", "0 g 390 45 160 160 re f", {395, 642, 545, 792}},
      {"cross_page", "0 g 530 340 60 160 re f", {536, 347, 585, 495}},
  };
  for (const auto& c : cases) {
    for (const bool ink : {false, true}) {
      SCOPED_TRACE(std::string(c.mode) + (ink ? " as ink" : " normal"));
      mupdf::Context ctx;
      test::TempDir dir;
      {
        test::PdfBuilder pdf(ctx);
        for (int i = 0; i < 3; ++i) {
          pdf.add_page(test::kA4, c.black);
        }
        pdf.save(dir / "in.pdf");
      }
      StampSettings settings;
      settings.stamp_mode = c.mode;
      settings.ink_blend = ink;
      const SealImage seal = std::make_shared<const Raster>(test::test_seal());
      BufferedLog log;
      stamp_document(ctx, dir / "in.pdf", dir / "out.pdf", settings, seal, log);

      const int written = bright_pixels(test::render_page(ctx, dir / "out.pdf", 0), c.seal);
      PreviewDocument document(dir / "in.pdf");
      RgbImage page;
      document.render(0, 1.0, page);
      PreparedSeal prepared;
      overlay_stamp(page, 0, 3, 1.0, settings, seal, prepared);
      const test::Render shown{page.width, page.height, page.rgb};
      const int previewed = bright_pixels(shown, c.seal);
      // The preview is the output as rendered, but for a few edge pixels MuPDF smooths.
      const test::Render output = test::render_page(ctx, dir / "out.pdf", 0);
      ASSERT_EQ(output.width, shown.width);
      int unlike = 0;
      for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
          const test::Rgb a = shown.at(x, y);
          const test::Rgb b = output.at(x, y);
          unlike +=
              std::abs(a.r - b.r) > 48 || std::abs(a.g - b.g) > 48 || std::abs(a.b - b.b) > 48;
        }
      }
      EXPECT_LT(unlike, 300);
      if (ink) {
        EXPECT_EQ(written, 0);
        EXPECT_EQ(previewed, 0);
      } else {
        EXPECT_GT(written, 1000);
        EXPECT_GT(previewed, 1000);
      }
    }
  }
}

}  // namespace
}  // namespace vardelle
