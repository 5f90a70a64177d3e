#include "preview/overlay.h"
#include "preview/fit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/batch_stamper.h"
#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "pdf/mupdf.h"
#include "preview/preview_document.h"
#include "rules/error.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

using test::Rgb;

RgbImage white_page(int width, int height) {
  return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3, 255)};
}

Rgb at(const RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2]};
}

const SealImage& seal() {
  static const SealImage made = std::make_shared<const Raster>(test::test_seal());
  return made;
}

// A page with the seal drawn on it, and where.
struct Drawn {
  RgbImage image;
  SealBox seal;
};

// The seal drawn onto a copy of `page` with `prepared` as the prepared seal's keeper.
std::optional<Drawn> overlay(RgbImage page, int page_index, int total_pages, double zoom,
                             const StampSettings& settings, const SealImage& seal_image,
                             PreparedSeal& prepared) {
  const std::optional<SealBox> box =
      overlay_stamp(page, page_index, total_pages, zoom, settings, seal_image, prepared);
  if (!box) {
    return std::nullopt;
  }
  return Drawn{std::move(page), *box};
}

// The seal drawn as a first drawing does, preparing it afresh.
std::optional<Drawn> overlay(const RgbImage& page, int page_index, int total_pages, double zoom,
                             const StampSettings& settings) {
  PreparedSeal fresh;
  return overlay(page, page_index, total_pages, zoom, settings, seal(), fresh);
}

RgbImage rendered(PreviewDocument& document, int page_index, double zoom) {
  RgbImage image;
  document.render(page_index, zoom, image);
  return image;
}

StampSettings settings_for(const char* mode) {
  StampSettings settings;
  settings.stamp_mode = mode;
  return settings;
}

struct ZoomCase {
  const char* name;
  int canvas_width;
  int canvas_height;
  double manual;
  double zoom;
};

class EffectiveZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(EffectiveZoom, FitsThePageTimesTheManualFactor) {
  const ZoomCase& c = GetParam();
  EXPECT_DOUBLE_EQ(effective_zoom(c.canvas_width, c.canvas_height, 595, 842, c.manual), c.zoom);
}

// An A4 page (595 x 842 points).
INSTANTIATE_TEST_SUITE_P(A4, EffectiveZoom,
                         ::testing::Values(ZoomCase{"HeightBound", 900, 842, 1.0, 0.9},
                                           ZoomCase{"WidthBound", 595, 2000, 2.0, 1.8},
                                           ZoomCase{"NotLaidOut", 5, 3, 1.0, 600.0 / 842 * 0.9},
                                           ZoomCase{"WidthNotLaidOut", 9, 8420, 1.0,
                                                    800.0 / 595 * 0.9},
                                           ZoomCase{"RaisedToTheFloor", 100, 100, 0.25, 0.1},
                                           ZoomCase{"LoweredToTheCap", 6000, 8420, 5.0, 5.0}),
                         [](const auto& info) { return info.param.name; });

TEST(DraggedOffset, MovesByThePointersWayInPointsWithinTheSliders) {
  EXPECT_EQ(dragged_offset(0, 30, 0.5), 60);
  EXPECT_EQ(dragged_offset(0, -20, 0.5), -40);
  EXPECT_EQ(dragged_offset(10, 7, 2.0), 13);
  EXPECT_EQ(dragged_offset(10, -7, 2.0), 7);
  EXPECT_EQ(dragged_offset(490, 30, 0.5), 500);
  EXPECT_EQ(dragged_offset(-490, -30, 0.5), -500);
}

TEST(OverlayStamp, APageThatShowsNoSealIsLeftAsItIs) {
  const RgbImage page = white_page(298, 421);
  EXPECT_FALSE(overlay(page, 2, 5, 0.5, settings_for("first_page")));
  StampSettings custom = settings_for("custom_pages");
  custom.custom_pages = "1,3";
  EXPECT_TRUE(overlay(page, 2, 5, 0.5, custom));
  EXPECT_FALSE(overlay(page, 1, 5, 0.5, custom));
}

// A4 at z = 0.5: a 75 x 75 seal with its top-left corner at (198, 321), pasted through its
// alpha (the test seal's window in the middle lets the page through).
TEST(OverlayStamp, TheSealLandsAtTheScaledCorner) {
  const RgbImage page = white_page(298, 421);
  const auto drawn = overlay(page, 0, 1, 0.5, settings_for("all_pages"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->image.width, 298);
  EXPECT_EQ(drawn->image.height, 421);
  EXPECT_EQ(drawn->seal, (SealBox{198, 321, 75, 75}));
  EXPECT_EQ(at(drawn->image, 198, 321), test::kBlue);
  EXPECT_EQ(at(drawn->image, 198 + 60, 321 + 10), test::kRed);
  EXPECT_EQ(at(drawn->image, 198 + 74, 321 + 74), test::kGreen);
  EXPECT_EQ(at(drawn->image, 198 + 37, 321 + 37), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(drawn->image, 197, 321), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(drawn->image, 198 + 75, 321 + 74), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(page, 198, 321), (Rgb{255, 255, 255})) << "the page handed in is not changed";
}

// The seam stamp on 3 pages at the right edge: the page at index 1 shows columns 25 to 50 of
// the 75-pixel seal, 25 x 75, at (268, 173).
TEST(OverlayStamp, TheSeamShowsThePagesStrip) {
  const RgbImage page = white_page(298, 421);
  const auto drawn = overlay(page, 1, 3, 0.5, settings_for("cross_page"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->seal, (SealBox{268, 173, 25, 75}));
  EXPECT_EQ(at(drawn->image, 268, 173), test::kRed);
  EXPECT_EQ(at(drawn->image, 268 + 24, 173 + 74), test::kGreen);
  EXPECT_EQ(at(drawn->image, 267, 173), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(drawn->image, 268 + 25, 173), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(drawn->image, 268, 172), (Rgb{255, 255, 255}));
}

// A page carrying its seam strip and the whole seal: the preview at zoom 1 is the run's output
// page rendered at zoom 1, but for a few edge pixels MuPDF smooths where the preview pastes.
TEST(OverlayStamp, StripAndWholeSealAreDrawnAsTheRunWritesThem) {
  test::TempDir dir;
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < 3; ++i) {
      pdf.add_page();
    }
    pdf.save(dir / "contract.pdf");
  }
  StampSettings settings = settings_for("cross_page");
  settings.seam_whole_seal = "last_page";
  settings.stamp_x_offset = -30;
  BufferedLog log;
  stamp_document(ctx, dir / "contract.pdf", dir / "stamped.pdf", settings, seal(), log);

  // Rendered before the preview opens its document: two live documents sharing MuPDF's store
  // must not both hold a page's fonts, which MuPDF 1.21 compares through the wrong document.
  const test::Render run = test::render_page(ctx, dir / "stamped.pdf", 2);
  PreviewDocument document(dir / "contract.pdf");
  RgbImage page = rendered(document, 2, 1.0);
  PreparedSeal fresh;
  ASSERT_TRUE(overlay_stamp(page, 2, 3, 1.0, settings, seal(), fresh));
  ASSERT_EQ(run.width, page.width);
  ASSERT_EQ(run.height, page.height);
  int unlike = 0;
  int sealed = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const Rgb shown = at(page, x, y);
      const Rgb written = run.at(x, y);
      sealed += shown != Rgb{255, 255, 255};
      unlike += std::abs(shown.r - written.r) > 48 || std::abs(shown.g - written.g) > 48 ||
                std::abs(shown.b - written.b) > 48;
    }
  }
  EXPECT_GT(sealed, 150 * 150 / 2 + 50 * 150 / 2) << "the strip and the whole seal are drawn";
  EXPECT_LT(unlike, 300);
}

TEST(OverlayStamp, ASealLargerThanThePageStartsAtItsCorner) {
  const RgbImage page = white_page(60, 40);
  const auto drawn = overlay(page, 0, 1, 1.0, settings_for("first_page"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(at(drawn->image, 0, 0), test::kBlue);
  EXPECT_EQ(at(drawn->image, 59, 39), test::kRed);
}

// A prepared seal kept from drawing to drawing gives the pictures that preparing afresh gives,
// through changes of every setting, the seal and the zoom.
TEST(OverlayStamp, AKeptPreparedSealDrawsAsAFreshOne) {
  const RgbImage page = white_page(298, 421);
  const SealImage other = std::make_shared<const Raster>(test::test_seal());
  PreparedSeal kept;
  StampSettings settings = settings_for("all_pages");
  struct Step {
    std::function<void(StampSettings&)> change;
    double zoom;
    const SealImage* seal;
  };
  const std::vector<Step> steps = {
      {[](StampSettings&) {}, 0.5, &seal()},
      {[](StampSettings& s) { s.stamp_x_offset = -30; }, 0.5, &seal()},
      {[](StampSettings& s) { s.stamp_size = 151; }, 0.5, &seal()},
      {[](StampSettings& s) { s.stamp_size = 152; }, 0.5, &seal()},
      {[](StampSettings& s) { s.stamp_rotation = 30; }, 0.5, &seal()},
      {[](StampSettings& s) { s.stamp_opacity = 40; }, 0.5, &seal()},
      {[](StampSettings&) {}, 0.75, &seal()},
      {[](StampSettings&) {}, 0.75, &other},
      {[](StampSettings& s) { s.stamp_mode = "cross_page"; }, 0.75, &other},
      {[](StampSettings& s) { s.stamp_rotation = 0; }, 0.75, &seal()},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].change(settings);
    PreparedSeal fresh;
    const auto with_kept = overlay(page, 1, 3, steps[i].zoom, settings, *steps[i].seal, kept);
    const auto afresh = overlay(page, 1, 3, steps[i].zoom, settings, *steps[i].seal, fresh);
    ASSERT_TRUE(with_kept && afresh) << "step " << i;
    EXPECT_EQ(with_kept->image, afresh->image) << "step " << i;
    EXPECT_EQ(with_kept->seal, afresh->seal) << "step " << i;
  }
}

TEST(OverlayStamp, ASealThatCannotBePreparedThrows) {
  StampSettings tiny = settings_for("first_page");
  tiny.stamp_size = 1;
  EXPECT_THROW(overlay(white_page(100, 100), 0, 1, 0.5, tiny), Error);
}

// The preview shows a page as displayed: a portrait page turned by 90 degrees is landscape, and
// the seal stands upright at the displayed bottom-right corner.
TEST(PreviewDocument, ATurnedPageIsDrawnAsDisplayedWithTheSealAtItsCorner) {
  test::TempDir dir;
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    pdf_obj* page = pdf.add_page();
    mupdf::guarded(ctx.get(), [&] { pdf_dict_put_int(ctx.get(), page, PDF_NAME(Rotate), 90); });
    pdf.add_page();
    pdf.save(dir / "turned.pdf");
  }
  PreviewDocument document(dir / "turned.pdf");
  ASSERT_EQ(document.page_count(), 2);
  const fz_rect size = document.page_size(0);
  EXPECT_EQ(size.x1 - size.x0, 842);
  EXPECT_EQ(size.y1 - size.y0, 595);

  const RgbImage page = rendered(document, 0, 1.0);
  ASSERT_EQ(page.width, 842);
  ASSERT_EQ(page.height, 595);
  const auto drawn = overlay(page, 0, 2, 1.0, settings_for("first_page"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(at(drawn->image, 642 + 5, 395 + 5), test::kBlue);
  EXPECT_EQ(at(drawn->image, 642 + 120, 395 + 20), test::kRed);
  EXPECT_EQ(at(drawn->image, 642 + 75, 395 + 130), test::kGreen);
}

// The preview and a run's worker use the same file at once, each with its own context and
// document: the worker's outputs are sound and the preview's pictures never change.
TEST(PreviewDocument, APreviewBesideARunStampingTheSameFile) {
  test::TempDir dir;
  {
    mupdf::Context ctx;
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < 6; ++i) {
      pdf.add_page();
    }
    pdf.save(dir / "shared.pdf");
  }
  PreviewDocument document(dir / "shared.pdf");
  std::vector<RgbImage> expected;
  for (int page = 0; page < document.page_count(); ++page) {
    expected.push_back(rendered(document, page, 0.5));
  }

  std::atomic<int> stamped = 0;
  std::thread worker([&] {
    const StamperFactory stamper = document_stamper(std::make_shared<SealCache>());
    const StampFunction stamp = stamper();
    StampSettings settings = settings_for("all_pages");
    BufferedLog log;
    const SealImage& seal_image = seal();
    for (int round = 0; round < 6; ++round) {
      stamp({dir / "shared.pdf", dir / ("out" + std::to_string(round) + ".pdf"), settings,
             seal_image},
            log);
      ++stamped;
    }
  });
  for (int round = 0; round < 3; ++round) {
    for (int page = 0; page < document.page_count(); ++page) {
      const RgbImage image = rendered(document, page, 0.5);
      EXPECT_EQ(image, expected[std::size_t(page)]);
      EXPECT_TRUE(overlay(image, page, document.page_count(), 0.5, settings_for("all_pages")));
    }
  }
  worker.join();
  EXPECT_EQ(stamped.load(), 6);
  mupdf::Context ctx;
  EXPECT_EQ(test::read_facts(ctx, dir / "out5.pdf").pages, 6);
}

// One image serves drawing after drawing, also when the pages differ in size and turn: each
// drawing holds exactly MuPDF's own rendering of its page.
TEST(PreviewDocument, DrawingsIntoOneImageAreMuPdfsRenderings) {
  test::TempDir dir;
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page(test::kA4, "0 0 1 rg 100 100 200 300 re f 1 0 0 RG 5 w 50 700 m 500 60 l S");
    pdf_obj* turned = pdf.add_page(fz_rect{0, 0, 300, 200}, "0 1 0 rg 10 10 100 50 re f");
    mupdf::guarded(ctx.get(), [&] { pdf_dict_put_int(ctx.get(), turned, PDF_NAME(Rotate), 270); });
    pdf.save(dir / "pages.pdf");
  }
  PreviewDocument document(dir / "pages.pdf");
  RgbImage image;
  for (const int page : {0, 1, 0, 1}) {
    document.render(page, 1.0, image);
    const test::Render expected = test::render_page(ctx, dir / "pages.pdf", page);
    ASSERT_EQ(image.width, expected.width) << "page " << page;
    ASSERT_EQ(image.height, expected.height) << "page " << page;
    EXPECT_EQ(image.rgb, expected.rgb) << "page " << page;
  }
}

TEST(PreviewDocument, FilesThatAreNoPdfFailToOpen) {
  test::TempDir dir;
  test::write_file(dir / "notes.pdf", "not a pdf");
  EXPECT_THROW(PreviewDocument(dir / "notes.pdf"), Error);
}

}  // namespace
}  // namespace vardelle
