#include "preview/page_drawing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "preview/fit.h"
#include "rules/error.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Rectangles over the whole page: enough for MuPDF to take minutes on it at the preview's zoom.
constexpr int kSlowFills = 200000;

const SealImage& seal() {
  static const SealImage made = std::make_shared<const Raster>(test::test_seal());
  return made;
}

// Three pages: A4 upright, A4 turned by 90 degrees, and a small page.
fs::path three_pages(const test::TempDir& dir) {
  mupdf::Context ctx;
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf_obj* turned = pdf.add_page();
  mupdf::guarded(ctx.get(), [&] { pdf_dict_put_int(ctx.get(), turned, PDF_NAME(Rotate), 90); });
  pdf.add_page(fz_rect{0, 0, 200, 120});
  pdf.save(dir / "three.pdf");
  return dir / "three.pdf";
}

// The drawing as the window made it on its own thread, step by step: the page rendered at the
// effective zoom times the density, the seal drawn over it at that zoom, its box in layout
// pixels.
PageDrawing drawn_step_by_step(PreviewDocument& document, const DrawRequest& request) {
  const fz_rect page = document.page_size(request.page_index);
  PageDrawing drawing;
  drawing.page_index = request.page_index;
  drawing.density = request.density;
  drawing.zoom = effective_zoom(request.canvas_width, request.canvas_height, page.x1 - page.x0,
                                page.y1 - page.y0, request.manual_zoom);
  const double pixel_zoom = drawing.zoom * request.density;
  document.render(request.page_index, pixel_zoom, drawing.image);
  if (request.seal) {
    PreparedSeal fresh;
    if (const auto box = overlay_stamp(drawing.image, request.page_index, document.page_count(),
                                       pixel_zoom, request.settings, request.seal, fresh)) {
      drawing.seal = SealBox{int(box->x / request.density), int(box->y / request.density),
                             int(box->width / request.density), int(box->height / request.density)};
    }
  }
  return drawing;
}

struct DrawCase {
  const char* name;
  int page_index;
  double density;
  double manual_zoom;
  const char* mode;
  bool with_seal;
};

class PreviewDrawing : public ::testing::TestWithParam<DrawCase> {};

// Drawn in one call, with the prepared seal kept from the drawing before, the picture is the one
// the steps give pixel for pixel, and so is where the seal is.
TEST_P(PreviewDrawing, IsThePageRenderedWithTheSealDrawnIn) {
  const DrawCase& c = GetParam();
  test::TempDir dir;
  PreviewDocument document(three_pages(dir));
  DrawRequest request;
  request.page_index = c.page_index;
  request.canvas_width = 900;
  request.canvas_height = 780;
  request.density = c.density;
  request.manual_zoom = c.manual_zoom;
  request.settings.stamp_mode = c.mode;
  request.settings.stamp_x_offset = -40;
  request.seal = c.with_seal ? seal() : nullptr;
  PreparedSeal kept;
  mupdf::Cookie first;
  DrawRequest before = request;
  before.settings.stamp_x_offset = 0;
  ASSERT_TRUE(draw_preview_page(document, before, kept, first));

  mupdf::Cookie cookie;
  const std::optional<PageDrawing> drawing = draw_preview_page(document, request, kept, cookie);
  ASSERT_TRUE(drawing);
  const PageDrawing expected = drawn_step_by_step(document, request);
  EXPECT_EQ(drawing->page_index, c.page_index);
  EXPECT_EQ(drawing->zoom, expected.zoom);
  EXPECT_EQ(drawing->density, c.density);
  EXPECT_EQ(drawing->image, expected.image);
  EXPECT_EQ(drawing->seal, expected.seal);
  EXPECT_EQ(bool(drawing->seal), c.with_seal && std::string(c.mode) != "last_page");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewDrawing,
    ::testing::Values(DrawCase{"FirstPageAtFit", 0, 1.0, 1.0, "first_page", true},
                      DrawCase{"OnAScreenScaledTwice", 0, 2.0, 1.0, "first_page", true},
                      DrawCase{"TurnedPageZoomedIn", 1, 1.0, 2.5, "all_pages", true},
                      DrawCase{"SeamStrip", 1, 1.0, 1.0, "cross_page", true},
                      DrawCase{"SmallPageAtTheZoomCap", 2, 1.5, 5.0, "all_pages", true},
                      DrawCase{"PageWithoutTheSeal", 0, 1.0, 1.0, "last_page", true},
                      DrawCase{"NoSealImage", 0, 1.0, 1.0, "all_pages", false}),
    [](const auto& info) { return info.param.name; });

// A drawing abandoned from another thread while MuPDF runs the page stops long before the page's
// end and gives nothing; the document then draws the next request as a fresh one does.
TEST(PreviewDrawingAbandoned, StopsMuPdfEarlyAndGivesNothing) {
  test::TempDir dir;
  {
    mupdf::Context ctx;
    test::PdfBuilder pdf(ctx);
    pdf.add_page(test::kA4, test::slow_content(test::kA4, kSlowFills));
    pdf.add_page();
    pdf.save(dir / "slow.pdf");
  }
  PreviewDocument document(dir / "slow.pdf");
  DrawRequest request;
  request.canvas_width = 900;
  request.canvas_height = 780;
  request.seal = seal();
  PreparedSeal prepared;
  mupdf::Cookie cookie;
  std::optional<PageDrawing> drawing;
  std::jthread drawer([&] { drawing = draw_preview_page(document, request, prepared, cookie); });
  // Abandoned once MuPDF is well into the page's content.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (cookie.progress() < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(cookie.progress(), 100);
  cookie.abandon();
  drawer.join();
  EXPECT_FALSE(drawing);
  EXPECT_LT(cookie.progress(), kSlowFills / 2);

  request.page_index = 1;
  mupdf::Cookie next;
  const std::optional<PageDrawing> after = draw_preview_page(document, request, prepared, next);
  ASSERT_TRUE(after);
  PreviewDocument fresh(dir / "slow.pdf");
  EXPECT_EQ(after->image, drawn_step_by_step(fresh, request).image);
}

TEST(PreviewDrawingFails, WhenTheSealCannotBePrepared) {
  test::TempDir dir;
  PreviewDocument document(three_pages(dir));
  DrawRequest request;
  request.seal = seal();
  request.settings.stamp_size = 0;
  PreparedSeal prepared;
  mupdf::Cookie cookie;
  EXPECT_THROW(draw_preview_page(document, request, prepared, cookie), Error);
}

}  // namespace
}  // namespace vardelle
