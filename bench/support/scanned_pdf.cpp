#include "scanned_pdf.h"

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/pdf_test_support.h"

namespace vardelle::bench {

std::vector<unsigned char> scanned_page_jpeg() {
  constexpr int kWidth = 2481;
  constexpr int kHeight = 3508;
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = kWidth;
  jpeg.image_height = kHeight;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 85, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<unsigned char> row(std::size_t(kWidth) * 3);
  unsigned seed = 1;
  while (jpeg.next_scanline < jpeg.image_height) {
    const unsigned y = jpeg.next_scanline;
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int(seed >> 28) - 8;
      row[std::size_t(x) * 3] =
          static_cast<unsigned char>(std::clamp(200 + grain - int(y / 40), 0, 255));
      row[std::size_t(x) * 3 + 1] =
          static_cast<unsigned char>(std::clamp(190 + grain - x / 30, 0, 255));
      row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(std::clamp(180 + grain, 0, 255));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::vector<unsigned char> bytes(out, out + size);
  std::free(out);
  return bytes;
}

void write_scanned_pdf(mupdf::Context& ctx, const std::vector<unsigned char>& jpeg,
                       const std::filesystem::path& path, int pages) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < pages; ++i) {
    pdf_obj* page = pdf.add_page(test::kA4, std::string("q 595 0 0 842 0 0 cm /Photo Do Q\n"));
    mupdf::guarded(ctx.get(), [&] {
      fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx.get(), jpeg.data(), jpeg.size());
      fz_image* image = nullptr;
      pdf_obj* ref = nullptr;
      fz_var(image);
      fz_var(ref);
      fz_try(ctx.get()) {
        image = fz_new_image_from_buffer(ctx.get(), buffer);
        ref = pdf_add_image(ctx.get(), pdf.doc(), image);
        pdf_obj* resources = pdf_dict_get(ctx.get(), page, PDF_NAME(Resources));
        pdf_dict_puts(ctx.get(), pdf_dict_put_dict(ctx.get(), resources, PDF_NAME(XObject), 1),
                      "Photo", ref);
      }
      fz_always(ctx.get()) {
        pdf_drop_obj(ctx.get(), ref);
        fz_drop_image(ctx.get(), image);
        fz_drop_buffer(ctx.get(), buffer);
      }
      fz_catch(ctx.get()) {
        fz_rethrow(ctx.get());
      }
    });
  }
  pdf.save(path);
}

}  // namespace vardelle::bench
