/*
 * Checks cross-page (seam) stamping end to end: a banded 150-pixel seal is cut into one strip per
 * page at the right edge. Each test builds a small PDF, stamps it through stamp_document (or
 * stamp_cross_page directly), then compares the logged lines, image object counts and rendered
 * pixels with the unstamped input. The fixture shares one context, temp folder, settings and seal,
 * so tests set settings fields before calling stamp(). differences_outside proves that nothing
 * outside the stamped box changed.
 */
#include "output/cross_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "output/stamp_document.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

using test::kA4;
using test::Render;
using test::Rgb;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// A 150 x 150 seal of three 50-column bands, red, green and blue, so each strip of a
// three-page seam shows its own colour; rows 60 to 89 are transparent.
Raster banded_seal() {
  // Three 50-column bands give a slice width of 50 on a three-page seam, as the log's "Slice
  // width: 50px" shows, so the colour seen on a page tells which strip index it got.
  Raster seal(150, 150);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) {
      const Rgb c = x < 50 ? test::kRed : x < 100 ? test::kGreen : test::kBlue;
      std::uint8_t* p = seal.pixel(x, y);
      p[0] = std::uint8_t(c.r);
      p[1] = std::uint8_t(c.g);
      p[2] = std::uint8_t(c.b);
      p[3] = y >= 60 && y < 90 ? 0 : 255;
    }
  }
  return seal;
}

// Indexed by strip index: page i of a three-page seam should show kBands[i].
constexpr Rgb kBands[] = {test::kRed, test::kGreen, test::kBlue};

class CrossPageTest : public ::testing::Test {
 protected:
  // Every test runs in cross_page mode with strips on the right edge; tests change other settings
  // before calling stamp().
  CrossPageTest() {
    settings.stamp_mode = "cross_page";
    settings.cross_position = "right";
  }

  // Any Error from stamp_document propagates to the calling test; on success the log's lines are
  // returned for matching.
  std::vector<std::string> stamp() {
    BufferedLog log;
    stamp_document(ctx, input, output, settings, seal, log);
    return log.lines();
  }

  // Checks a strip of the banded seal with its top-left at (x, y) of the unrotated page:
  // `band` colour above and below the transparent rows, the page between.
  void expect_strip_at(const Render& render, double x, double y, int band, int rotation,
                       const std::string& where) {
    // Rows 30 and 120 lie in opaque rows of the band and row 75 in the transparent rows 60 to 89,
    // so the page must show through there; x + 25 is the middle of a 50-wide strip.
    const std::pair<double, Rgb> samples[] = {
        {30, kBands[band]}, {75, test::kPageColour}, {120, kBands[band]}};
    for (const auto& [sy, colour] : samples) {
      // Maps the point on the unrotated 595 x 842 page to where it is drawn under the given
      // rotation, so the same strip coordinates serve rotated pages.
      const auto [dx, dy] = test::displayed(x + 25, y + sy, 595, 842, rotation);
      const Rgb seen = render.at(int(dx), int(dy));
      EXPECT_TRUE(test::near(seen, colour))
          << where << ": strip row " << sy << " shows " << seen << ", expected " << colour;
    }
  }

  mupdf::Context ctx;
  test::TempDir dir;
  fs::path input = dir / "in.pdf";
  fs::path output = dir / "stamped_in.pdf";
  StampSettings settings;
  SealImage seal = std::make_shared<const Raster>(banded_seal());
};

TEST_F(CrossPageTest, EachPageShowsItsOwnStripAtTheRightEdge) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 3; ++i) {
    pdf.add_page();
  }
  pdf.save(input);

  // For a 595 x 842 page and size 150 the strip is centred vertically, (842 - 150) / 2 = 346, and
  // spans x 535 to 585, as the logging test's stamp_rect lines show.
  stamp();

  EXPECT_EQ(test::read_facts(ctx, output).image_objects, 6) << "three strips with soft masks";
  for (int i = 0; i < 3; ++i) {
    const Render stamped = test::render_page(ctx, output, i);
    expect_strip_at(stamped, 535, 346, i, 0, "page " + std::to_string(i + 1));
    // Columns 533 and 537 lie two pixels either side of the strip's left edge at 535, pinning its
    // position within that margin.
    EXPECT_TRUE(test::near(stamped.at(533, 400), test::kPageColour));
    EXPECT_FALSE(test::near(stamped.at(537, 400), test::kPageColour));
    // The box 533..587 by 344..498 is the strip rectangle widened by two pixels on each side; any
    // pixel changed outside it fails the test.
    EXPECT_EQ(
        test::differences_outside(test::render_page(ctx, input, i), stamped, {533, 344, 587, 498}),
        0);
  }
}

TEST_F(CrossPageTest, LogsEveryStepOfASmallDocument) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  // Page 2 gets a CropBox 800 high and page 3 a /Rotate of 90, so the log must show the cropped
  // page's smaller page_rect with its MediaBox note, and the rotation being detected and restored.
  pdf_obj* cropped = pdf.add_page();
  pdf_obj* turned = pdf.add_page();
  mupdf::guarded(ctx.get(), [&] {
    pdf_dict_put_rect(ctx.get(), cropped, PDF_NAME(CropBox), fz_make_rect(0, 0, 595, 800));
    pdf_dict_put_int(ctx.get(), turned, PDF_NAME(Rotate), 90);
  });
  pdf.save(input);

  const std::vector<std::string> lines = stamp();

  // With the crop, page 2's strip is centred on 800: (800 - 150) / 2 = 325, giving stamp_rect
  // (535, 325, 585, 475); the rotated page keeps the unrotated coordinates 346 to 496.
  EXPECT_THAT(
      lines, ElementsAre(
                 "\n[stamp_pdf] Processing: " + input.string(),
                 "[stamp_pdf] Output: " + output.string(), "[stamp_pdf] PDF opened: 3 pages",
                 "[stamp_pdf] Settings: mode=cross_page, size=150, opacity=1.0",
                 "[stamp_pdf] Cross page mode", "[Cross Stamp] Processing 3 pages",
                 "[Cross Stamp] Position: right, Size: 150, x_offset=0, y_offset=0",
                 "[Cross Stamp] Slice width: 50px, max slices: 3",
                 "[Cross Stamp] Each slice covers 33.3% of stamp width",
                 "[Cross Stamp] Page 1: page_rect=Rect(0.0, 0.0, 595.0, 842.0), rotation=0",
                 "[Cross Stamp] Page 1: slice_index=0, stamp_rect=(535, 346, 585, 496), width=50",
                 "[Cross Stamp] Page 1: stamp_rect=Rect(535.0, 346.0, 585.0, 496.0)",
                 "[Cross Stamp] Page 1: Stamp inserted (page now has 1 images)",
                 "[Cross Stamp] Page 2: page_rect=Rect(0.0, 0.0, 595.0, 800.0), rotation=0",
                 "[Cross Stamp]   MediaBox: Rect(0.0, 0.0, 595.0, 842.0) (differs from page rect!)",
                 "[Cross Stamp] Page 2: slice_index=1, stamp_rect=(535, 325, 585, 475), width=50",
                 "[Cross Stamp] Page 2: stamp_rect=Rect(535.0, 325.0, 585.0, 475.0)",
                 "[Cross Stamp] Page 2: Stamp inserted (page now has 1 images)",
                 "[Cross Stamp] Page 3: Detected rotation 90 degrees",
                 "[Cross Stamp] Page 3: page_rect=Rect(0.0, 0.0, 595.0, 842.0), rotation=90",
                 "[Cross Stamp] Page 3: slice_index=2, stamp_rect=(535, 346, 585, 496), width=50",
                 "[Cross Stamp] Page 3: stamp_rect=Rect(535.0, 346.0, 585.0, 496.0)",
                 "[Cross Stamp] Page 3: Stamp inserted (page now has 1 images)",
                 "[Cross Stamp] Page 3: Restored rotation to 90", "[Cross Stamp] Completed",
                 "[Cross Stamp] Verifying stamp positions in document...",
                 "[Cross Stamp] Verification - Page 1: 1 image(s) in page",
                 "[Cross Stamp] Verification - Page 2: 1 image(s) in page",
                 "[Cross Stamp] Verification - Page 3: 1 image(s) in page",
                 "[stamp_pdf] PDF saved successfully"));
}

TEST_F(CrossPageTest, ARotatedPageShowsItsStripAlongItsDisplayedBottomEdge) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf_obj* turned = pdf.add_page();
  pdf.add_page();
  mupdf::guarded(ctx.get(), [&] { pdf_dict_put_int(ctx.get(), turned, PDF_NAME(Rotate), 90); });
  pdf.save(input);

  stamp();

  const test::PdfFacts facts = test::read_facts(ctx, output);
  // Only page 2 has its own /Rotate, before and after stamping; the others must still have none,
  // so the rotation change logged during stamping leaves no trace on them.
  EXPECT_EQ(facts.own_rotation, (std::vector<std::optional<int>>{std::nullopt, 90, std::nullopt}));
  const Render stamped = test::render_page(ctx, output, 1);
  expect_strip_at(stamped, 535, 346, 1, 90, "page 2");
  // Under a rotation of 90, the point (560, 400) near the unrotated right edge is displayed with a
  // y beyond 495, near the bottom of the 595-high displayed page.
  const double y = test::displayed(560, 400, 595, 842, 90).second;
  EXPECT_GT(y, 595 - 100) << "the right edge of the unrotated page is displayed at the bottom";
  // displayed_box moves the strip rectangle to its displayed place, so the unchanged-outside check
  // also holds on the rotated page.
  EXPECT_EQ(test::differences_outside(
                test::render_page(ctx, input, 1), stamped,
                test::displayed_box(fz_make_rect(535, 346, 585, 496), 595, 842, 90)),
            0);
}

TEST_F(CrossPageTest, ASinglePageDocumentIsSavedUnchanged) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);

  const std::vector<std::string> lines = stamp();

  // The four opening lines (processing, output, opened, settings) are skipped; a single page gets
  // no strip, yet position and size are still logged before the save.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 4, lines.end()),
              ElementsAre("[stamp_pdf] Cross page mode", "[Cross Stamp] Processing 1 pages",
                          "[Cross Stamp] Position: right, Size: 150, x_offset=0, y_offset=0",
                          "[stamp_pdf] PDF saved successfully"));
  // No image objects and an identical rendering: the page is written out unchanged.
  EXPECT_EQ(test::read_facts(ctx, output).image_objects, 0);
  EXPECT_EQ(test::differences_outside(test::render_page(ctx, input, 0),
                                      test::render_page(ctx, output, 0), {0, 0, 0, 0}),
            0);
}

TEST_F(CrossPageTest, AStripPastThePageIsLoggedAndClamped) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.add_page();
  pdf.add_page();
  pdf.save(input);
  // x_line is the x logged after the warning, before clamping; x and y are where the strip really
  // lands.
  struct Case {
    int x_offset, y_offset;
    std::string x_line;
    double x, y;
  };
  // x_offset 30 moves x from 535 to 565, and 565 + 50 passes the width 595, so the strip is
  // clamped to 545 = 595 - 50; y_offset 500 moves y from 346 to 846, and it is clamped to 692 =
  // 842 - 150.
  const Case cases[] = {
      {30, 0, "[Cross Stamp]   x=565, page_width=595, slice_width=50", 545, 346},
      {0, 500, "[Cross Stamp]   x=535, page_width=595, slice_width=50", 535, 692}};
  // Settings persist between cases, so each case sets both offsets; otherwise the first case's
  // x_offset would still apply in the second.
  for (const Case& c : cases) {
    settings.stamp_x_offset = c.x_offset;
    settings.stamp_y_offset = c.y_offset;

    const std::vector<std::string> lines = stamp();

    const auto warning = std::find(lines.begin(), lines.end(),
                                   "[Cross Stamp]   WARNING: Stamp may be outside page bounds!");
    ASSERT_NE(warning, lines.end());
    EXPECT_EQ(*(warning + 1), c.x_line);
    expect_strip_at(test::render_page(ctx, output, 0), c.x, c.y, 0, 0, c.x_line);
  }
}

TEST_F(CrossPageTest, PagesBeyondTheStripCountRepeatTheStripsAndShareTheirImages) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 12; ++i) {
    pdf.add_page();
  }
  pdf.save(input);

  const std::vector<std::string> lines = stamp();

  // With 12 pages the slice count is capped at 10, so each strip is 150 / 10 = 15 pixels wide, and
  // page 11 wraps back to slice 0.
  EXPECT_THAT(lines, Contains("[Cross Stamp] Slice width: 15px, max slices: 10"));
  EXPECT_THAT(lines, Contains(StartsWith("[Cross Stamp] Page 11: slice_index=0,")));
  // Twenty image objects, not 24: pages 11 and 12 reuse the images of slices 0 and 1, and page 11
  // renders exactly like page 1.
  EXPECT_EQ(test::read_facts(ctx, output).image_objects, 20);
  EXPECT_EQ(test::differences_outside(test::render_page(ctx, output, 0),
                                      test::render_page(ctx, output, 10), {0, 0, 0, 0}),
            0);
}

TEST_F(CrossPageTest, AFailedPageIsLoggedWithATraceAndTheOthersAreStamped) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf_obj* broken = pdf.add_page();
  pdf.add_page();
  // Page 2 is made unsealable and turned by 180, so the test can check that its failure is logged,
  // that no rotation restore is logged, and that the output still has /Rotate 180.
  test::make_unsealable(pdf, broken);
  mupdf::guarded(ctx.get(), [&] { pdf_dict_put_int(ctx.get(), broken, PDF_NAME(Rotate), 180); });
  pdf.save(input, test::compressed_writing());
  BufferedLog log;

  stamp_document(ctx, input, output, settings, seal, log);

  const std::vector<std::string> lines = log.lines();
  EXPECT_THAT(lines, Contains(StartsWith("[Cross Stamp] Page 2: Pixmap failed, using stream: ")));
  EXPECT_THAT(lines, Contains(StartsWith("[Cross Stamp] Page 2 failed: ")));
  EXPECT_THAT(lines, ::testing::Not(Contains("[Cross Stamp] Page 2: Restored rotation to 180")));
  // At least one log entry is marked as a trace, carrying the failure's detail.
  EXPECT_THAT(log.entries(), Contains(::testing::Field(&BufferedLog::Entry::is_trace, true)));
  EXPECT_EQ(lines.back(), "[stamp_pdf] PDF saved successfully");
  EXPECT_EQ(test::read_facts(ctx, output).own_rotation[1], 180);
  // Pages 1 and 3 still show bands 0 and 2: a strip's index follows the page's position, not how
  // many pages were stamped.
  expect_strip_at(test::render_page(ctx, output, 0), 535, 346, 0, 0, "page 1");
  expect_strip_at(test::render_page(ctx, output, 2), 535, 346, 2, 0, "page 3");
}

TEST_F(CrossPageTest, ASealThatDoesNotDecodeFailsTheDocument) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.add_page();
  // Bytes that are no image, so loading the seal fails; the log must then hold exactly three
  // lines.
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  BufferedLog log;

  // Called directly on the in-memory document with raw seal bytes, without stamp_document around
  // it.
  EXPECT_THROW(stamp_cross_page(pdf.document(), garbage, "right", 150, 0, 0, log), Error);

  EXPECT_THAT(log.lines(), Contains(StartsWith("[Cross Stamp] Failed to load stamp: ")));
  EXPECT_EQ(log.lines().size(), 3u);
}

// The whole seal of the banded seal at the corner (its top-left at 395, 642): its three bands.
void expect_whole_seal(const Render& render, const std::string& where) {
  // The whole seal's top-left is at (395, 642), so its bottom-right is (545, 792); band b is
  // sampled at x 420 + 50b, row 672, inside the opaque rows.
  for (int band = 0; band < 3; ++band) {
    const Rgb seen = render.at(395 + 25 + 50 * band, 642 + 30);
    EXPECT_TRUE(test::near(seen, kBands[band])) << where << ": band " << band << " shows " << seen;
  }
}

// A contract in one run: strips on the seam pages (in page order, one band each of a three-page
// seam), the whole seal on the pages chosen for it, both on a page chosen for both, and every
// other page as it was.
TEST_F(CrossPageTest, ContractRunPutsStripsAndTheWholeSealOnTheirPagesOnly) {
  // With seam_page_choice "all" the seam is every page; with "custom_pages" only the listed range
  // is, and pages outside it can still take the whole seal.
  const struct {
    const char* name;
    int pages;
    std::string whole_seal, whole_pages, seam_choice, seam_pages;
    std::vector<int> strips;  // pages (from 1) with a strip, in band order
    std::vector<int> whole;   // pages (from 1) with the whole seal
  } cases[] = {
      {"FirstAndLastBesideSeamPages",
       7,
       "first_and_last",
       "",
       "custom_pages",
       "2-4",
       {2, 3, 4},
       {1, 7}},
      {"LastPage", 3, "last_page", "", "all", "", {1, 2, 3}, {3}},
      {"CustomPageAlsoCrossed", 3, "custom_pages", "2", "all", "", {1, 2, 3}, {2}},
      {"FirstPageNotCrossed", 7, "first_page", "", "custom_pages", "5-7", {5, 6, 7}, {1}},
  };
  // Input, output and settings carry over between cases; each case rebuilds the input and
  // overwrites all four seam fields.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < c.pages; ++i) {
      pdf.add_page();
    }
    pdf.save(input);
    settings.seam_whole_seal = c.whole_seal;
    settings.seam_whole_pages = c.whole_pages;
    settings.seam_page_choice = c.seam_choice;
    settings.seam_pages = c.seam_pages;

    const std::vector<std::string> lines = stamp();

    for (int i = 0; i < c.pages; ++i) {
      const std::string where = "page " + std::to_string(i + 1);
      const Render before = test::render_page(ctx, input, i);
      const Render stamped = test::render_page(ctx, output, i);
      const auto strip = std::find(c.strips.begin(), c.strips.end(), i + 1);
      const bool whole = std::find(c.whole.begin(), c.whole.end(), i + 1) != c.whole.end();
      if (strip != c.strips.end()) {
        expect_strip_at(stamped, 535, 346, int(strip - c.strips.begin()), 0, where);
      }
      if (whole) {
        expect_whole_seal(stamped, where);
      }
      // Nothing beyond the strip's and the whole seal's places changes.
      const fz_irect drawn = whole                     ? fz_irect{395, 344, 587, 792}
                             : strip != c.strips.end() ? fz_irect{533, 344, 587, 498}
                                                       : fz_irect{0, 0, 0, 0};
      // The whole-seal box 395..587 by 344..792 covers both the seal (to 545, 792) and the strip
      // box (533..587, 344..498), so a page taking both is checked with one box.
      EXPECT_EQ(test::differences_outside(before, stamped, drawn), 0) << where;
    }
    // Each case must log the pages chosen for the whole seal.
    EXPECT_THAT(lines, Contains(StartsWith("[stamp_pdf] Whole seal beside the seam on pages: ")));
  }
}

TEST_F(CrossPageTest, SeamPagesChoosingFewerThanTwoFailTheFile) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 7; ++i) {
    pdf.add_page();
  }
  pdf.save(input);
  settings.seam_page_choice = "custom_pages";
  // On 7 pages "5, 9-12" chooses only page 5, since 9 to 12 lie past the end, and one page cannot
  // carry a seam.
  settings.seam_pages = "5, 9-12";

  // ADD_FAILURE is reached only if stamp() returned without throwing.
  try {
    stamp();
    ADD_FAILURE() << "stamped";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "the seam pages \"5, 9-12\" choose 1 of the file's 7 pages: a seam stamp needs 2 "
                 "at least");
  }
  // The file is refused before anything is written, so no output exists.
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace vardelle
