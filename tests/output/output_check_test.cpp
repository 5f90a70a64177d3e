#include "output/output_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "output/seal_artwork.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// A page stamped over `content`, whose own content is then replaced by `changed` (where given) in
// the written file: the seal is still there, named and drawn, but maybe in a state the new
// content leaves.
TEST(OutputCheck, ProvesTheSealIsDrawnInThePagesDefaultState) {
  const std::string kSquare = "0 0 1 rg 0 0 100 100 re f";
  const struct {
    const char* name;
    std::string content;
    std::optional<std::string> changed;
    bool holds;
  } cases[] = {
      {"AsStamped", kSquare, std::nullopt, true},
      {"ACommentWithoutEndOfLine", kSquare, kSquare + " % a note", true},
      {"AStateLeftSaved", kSquare, kSquare + " q 0 0 1 1 re W n", false},
      {"ATextObjectLeftOpen", kSquare, kSquare + " BT", false},
      {"TheRunsOwnStateRestored", kSquare, kSquare + " Q", false},
      {"AStringLeftOpen", kSquare, kSquare + " (", false},
      // Content that ends inside a text object is drawn as a form, whose state ends with it.
      {"ContentDrawnAsAForm", kSquare + " BT", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mupdf::Context ctx;
    test::TempDir dir;
    const fs::path path = dir / "stamped.pdf";
    OutputPromise promise;
    {
      test::PdfBuilder pdf(ctx);
      pdf_obj* page = pdf.add_page(test::kA4, c.content);
      PageStamper stamper(pdf.document(), 1);
      const ImageObject image = stamper.add_image(deflate_image(test::test_seal()));
      stamper.draw(0, stamper.geometry(0), image, fz_make_rect(395, 642, 545, 792));
      promise = promise_of(stamper);
      if (c.changed) {
        mupdf::guarded(ctx.get(), [&] {
          pdf_obj* own =
              pdf_array_get(ctx.get(), pdf_dict_get(ctx.get(), page, PDF_NAME(Contents)), 1);
          fz_buffer* bytes = fz_new_buffer_from_copied_data(
              ctx.get(), reinterpret_cast<const unsigned char*>(c.changed->data()),
              c.changed->size());
          pdf_update_stream(ctx.get(), pdf.doc(), own, bytes, 0);
          fz_drop_buffer(ctx.get(), bytes);
        });
      }
      pdf.save(path);
    }

    if (c.holds) {
      EXPECT_NO_THROW(check_output(ctx, path, promise));
    } else {
      try {
        check_output(ctx, path, promise);
        ADD_FAILURE() << "the check passed";
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Output check failed: page 1 may hide its seal: the page's content may leave "
                     "a state the seal is drawn in");
      }
    }
  }
}

}  // namespace
}  // namespace vardelle
