/*
 * Tests PageStamper, which adds a seal image to a document and draws it on chosen pages inside a
 * target rectangle, and pixmap_failure, which reports why MuPDF cannot decode some image bytes.
 * Each drawing test builds pages in an inner scope, saves them, and then renders the file. Two
 * images reached by different routes are drawn on two pages and must render identically: PNG bytes
 * against a pre-deflated raster, or plain against PNG-predicted data.
 */
#include "output/page_stamper.h"

#include <gtest/gtest.h>

#include "output/seal_artwork.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// The fallback route (an image decoded by MuPDF from PNG bytes) must look like the direct one
// and be stored deflated too: pdf_add_image alone would store the raw pixels.
TEST(PageStamper, AnImageFromPngBytesIsStoredDeflatedAndDrawnLikeTheRaster) {
  mupdf::Context ctx;
  test::TempDir dir;
  const fs::path path = dir / "drawn.pdf";
  const Raster seal = test::test_seal();
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page();
    pdf.add_page();
    PageStamper stamper(pdf.document(), 2);
    // Both images are added to the same stamper before any drawing; page 0 gets the image from the
    // PNG route and page 1 the one from the raster.
    const ImageObject from_png = stamper.add_png_image(encode_png(seal));
    const ImageObject from_raster = stamper.add_image(deflate_image(seal));
    const fz_rect target = fz_make_rect(395, 642, 545, 792);
    stamper.draw(0, stamper.geometry(0), from_png, target);
    stamper.draw(1, stamper.geometry(1), from_raster, target);
    EXPECT_EQ(stamper.image_count(0), 1);
    pdf.save(path);
  }

  const test::Render png_page = test::render_page(ctx, path, 0);
  // An empty exclusion box compares the whole pages, so every pixel of the two routes must match.
  EXPECT_EQ(test::differences_outside(png_page, test::render_page(ctx, path, 1), {0, 0, 0, 0}), 0);
  // The offsets are in points inside the 150-point target, drawn at one pixel per point: (120, 20)
  // falls on the seal's red part, and at (75, 75) the page shows through.
  EXPECT_TRUE(test::near(png_page.at(395 + 120, 642 + 20), test::kRed));
  EXPECT_TRUE(test::near(png_page.at(395 + 75, 642 + 75), test::kPageColour));
  // 150 × 150 pixels with four one-byte channels make 90,000 bytes, so a file under 10,000 bytes
  // shows the planes were stored compressed.
  EXPECT_LT(fs::file_size(path), 10'000u) << "the raw planes alone take 90,000 bytes";
}

// A finely shaded seal is smaller with PNG predictors, and MuPDF reads it back as the same image.
TEST(PageStamper, APredictedImageIsSmallerAndDrawnLikeTheRaster) {
  // Each channel changes smoothly along x or y, so neighbouring rows differ little and predictors
  // pay off. Since x stays below 150, 100 + x is at most 249 and fits in a byte.
  Raster shaded(150, 150);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) {
      std::uint8_t* p = shaded.pixel(x, y);
      p[0] = std::uint8_t(100 + x);
      p[1] = std::uint8_t(y);
      p[2] = std::uint8_t((x + y) / 2);
      p[3] = std::uint8_t(255 - x);
    }
  }
  const DeflatedImage plain = deflate_image(shaded);
  // The second argument asks for prediction, and both planes report that it was used.
  const DeflatedImage predicted = deflate_image(shaded, true);
  EXPECT_TRUE(predicted.rgb_predicted);
  EXPECT_TRUE(predicted.alpha_predicted);
  // Predicted data must take less than half the bytes of the plain data.
  EXPECT_LT(predicted.rgb.size() + predicted.alpha.size(),
            (plain.rgb.size() + plain.alpha.size()) / 2);

  mupdf::Context ctx;
  test::TempDir dir;
  const fs::path path = dir / "predicted.pdf";
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page();
    pdf.add_page();
    PageStamper stamper(pdf.document(), 2);
    const fz_rect target = fz_make_rect(395, 642, 545, 792);
    stamper.draw(0, stamper.geometry(0), stamper.add_image(plain), target);
    stamper.draw(1, stamper.geometry(1), stamper.add_image(predicted), target);
    pdf.save(path);
  }
  EXPECT_EQ(test::differences_outside(test::render_page(ctx, path, 0),
                                      test::render_page(ctx, path, 1), {0, 0, 0, 0}),
            0);
}

TEST(PageStamper, AnImageKeepsItsProportionsCentredInAWiderTarget) {
  mupdf::Context ctx;
  test::TempDir dir;
  const fs::path path = dir / "wide.pdf";
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page();
    PageStamper stamper(pdf.document(), 1);
    const ImageObject image = stamper.add_image(deflate_image(test::test_seal()));
    // A 300 × 150 target for a square image: the image is drawn 150 wide and centred, so it spans
    // x 175 to 325, and the points at x 150 and 350 fall outside it.
    stamper.draw(0, stamper.geometry(0), image, fz_make_rect(100, 100, 400, 250));
    pdf.save(path);
  }

  const test::Render render = test::render_page(ctx, path, 0);
  EXPECT_TRUE(test::near(render.at(150, 200), test::kPageColour)) << "left of the image";
  EXPECT_TRUE(test::near(render.at(175 + 12, 100 + 12), test::kBlue)) << "its top-left corner";
  EXPECT_TRUE(test::near(render.at(175 + 75, 100 + 130), test::kGreen));
  EXPECT_TRUE(test::near(render.at(350, 200), test::kPageColour)) << "right of the image";
}

TEST(PixmapFailure, NamesWhatMupdfCannotDecode) {
  mupdf::Context ctx;
  const std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};

  // A valid PNG gives no failure, while eight arbitrary bytes give a non-empty reason.
  EXPECT_FALSE(pixmap_failure(ctx.get(), encode_png(test::test_seal())).has_value());
  const std::optional<std::string> failure = pixmap_failure(ctx.get(), garbage);
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
}

}  // namespace
}  // namespace vardelle
