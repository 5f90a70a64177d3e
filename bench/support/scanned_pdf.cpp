/*
 * Builds benchmark PDFs that look like scanned paper. scanned_page_jpeg paints a full-page RGB
 * picture pixel by pixel and encodes it as JPEG. write_scanned_pdf takes those JPEG bytes and puts
 * them on every page of a new PDF. Make the JPEG once and pass it to each write.
 */
#include "scanned_pdf.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/pdf_test_support.h"
#include "support/seal_photo.h"

namespace vardelle::bench {

std::vector<unsigned char> scanned_page_jpeg() {
  constexpr int kWidth = 2481;
  constexpr int kHeight = 3508;
  std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
  // A fixed seed makes every call give the same pixels. The first step gives seed 1103527590, so
  // seed >> 28 is 4 and grain is -4, and the first pixel is (196, 186, 176).
  unsigned seed = 1;
  for (int y = 0; y < kHeight; ++y) {
    unsigned char* row = &rgb[std::size_t(y) * kWidth * 3];
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The top four bits of the seed run 0 to 15, so grain runs from -8 to 7.
      const int grain = int(seed >> 28) - 8;
      // Red fades down the page by one step every 40 rows. At the last row, y = 3507, it is 200 -
      // 87 = 113 before grain.
      row[std::size_t(x) * 3] =
          static_cast<unsigned char>(std::clamp(200 + grain - y / 40, 0, 255));
      // Green fades across the page by one step every 30 columns. At x = 2480 it is 190 - 82 = 108
      // before grain.
      row[std::size_t(x) * 3 + 1] =
          static_cast<unsigned char>(std::clamp(190 + grain - x / 30, 0, 255));
      row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(std::clamp(180 + grain, 0, 255));
    }
  }
  return test::encode_jpeg(rgb, kWidth, kHeight, 3, 85);
}

void write_scanned_pdf(mupdf::Context& ctx, const std::vector<unsigned char>& jpeg,
                       const std::filesystem::path& path, int pages) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < pages; ++i) {
    // The matrix stretches the image's unit square to 595 x 842 points, the full page.
    pdf_obj* page = pdf.add_page(test::kA4, std::string("q 595 0 0 842 0 0 cm /Photo Do Q\n"));
    mupdf::guarded(ctx.get(), [&] {
      // The bytes are copied again for each page, so each page gets its own image object.
      fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx.get(), jpeg.data(), jpeg.size());
      fz_image* image = nullptr;
      pdf_obj* ref = nullptr;
      // fz_var keeps these values valid when an error jumps out of fz_try, so fz_always drops
      // whatever was made.
      fz_var(image);
      fz_var(ref);
      fz_try(ctx.get()) {
        image = fz_new_image_from_buffer(ctx.get(), buffer);
        ref = pdf_add_image(ctx.get(), pdf.doc(), image);
        pdf_obj* resources = pdf_dict_get(ctx.get(), page, PDF_NAME(Resources));
        // The page's resources get an XObject dictionary that maps /Photo to the added image.
        pdf_dict_puts(ctx.get(), pdf_dict_put_dict(ctx.get(), resources, PDF_NAME(XObject), 1),
                      "Photo", ref);
      }
      fz_always(ctx.get()) {
        pdf_drop_obj(ctx.get(), ref);
        fz_drop_image(ctx.get(), image);
        fz_drop_buffer(ctx.get(), buffer);
      }
      fz_catch(ctx.get()) {
        // The error goes on to mupdf::guarded after the references are dropped.
        fz_rethrow(ctx.get());
      }
    });
  }
  pdf.save(path);
}

}  // namespace vardelle::bench
