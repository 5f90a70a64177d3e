/*
 * Drives stamp_document end to end on PDFs built with test::PdfBuilder, then checks the saved
 * output by rendering pages and reading file facts. StampPdfTest holds one MuPDF context, a
 * temporary folder, the input and output paths, the settings and the seal. Its stamp() and
 * failure() helpers each run one stamping with a fresh BufferedLog: stamp() returns the lines, and
 * failure() returns the thrown message after checking that no output exists. Parameterised cases
 * vary page boxes, rotations and content left unbalanced, and the other tests cover shared
 * objects, file growth, logging, odd, damaged, encrypted and non-PDF inputs, failing saves and the
 * seal cache.
 */
#include "output/stamp_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>

#include "pdf/content_balance.h"
#include "rules/page_selection.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

using test::displayed;
using test::displayed_box;
using test::kA4;
using test::Render;
using test::Rgb;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Checks that the test seal is drawn upright (turned with the page) with its top-left corner at
// (x, y) of the unrotated page, at one pixel per point, and the page shows through its window.
void expect_seal_at(const Render& render, double x, double y, double width, double height,
                    int rotation, const std::string& where) {
  // sx and sy are offsets in points from the seal's top-left corner; at one pixel per point they
  // are also pixel offsets into the 150-point seal.
  struct Sample {
    double sx, sy;
    Rgb colour;
  };
  const Sample samples[] = {{12, 12, test::kBlue},
                            {120, 20, test::kRed},
                            {75, 130, test::kGreen},
                            {30, 100, test::kGreen},
                            {75, 75, test::kPageColour}};
  for (const Sample& s : samples) {
    // displayed maps a point of the unrotated page onto the rendered, rotated page, so the same
    // offsets can be checked at every rotation.
    const auto [dx, dy] = displayed(x + s.sx, y + s.sy, width, height, rotation);
    // The mapped coordinates are truncated to whole pixels before sampling.
    const Rgb seen = render.at(int(dx), int(dy));
    EXPECT_TRUE(test::near(seen, s.colour)) << where << ": seal point (" << s.sx << ", " << s.sy
                                            << ") shows " << seen << ", expected " << s.colour;
  }
}

class StampPdfTest : public ::testing::Test {
 protected:
  // The constructor body runs after every member is initialised, so dir.path() already names the
  // temporary folder.
  StampPdfTest() { settings.output_dir = dir.path().string(); }

  // Stamps `input` into dir/out.pdf; returns the log lines.
  std::vector<std::string> stamp(const fs::path& input, SealCache* cache = nullptr) {
    BufferedLog log;
    // The cache is passed through as given; TheSealCacheChangesNeitherBytesNorLines checks that
    // passing one changes nothing in the result.
    stamp_document(ctx, input, output, settings, seal, log, cache);
    return log.lines();
  }

  // The message stamp_document throws, after checking that no output was written.
  std::string failure(const fs::path& input) {
    BufferedLog log;
    try {
      stamp_document(ctx, input, output, settings, seal, log);
    } catch (const Error& e) {
      // The check sits inside the handler: a failing run must leave no output file behind.
      EXPECT_FALSE(fs::exists(output));
      return e.what();
    }
    ADD_FAILURE() << "stamp_document did not throw";
    // Returns an empty message when nothing was thrown, so callers comparing the text also report
    // a mismatch.
    return {};
  }

  mupdf::Context ctx;
  test::TempDir dir;
  fs::path input = dir / "in.pdf";
  // The output lies under dir/out, a folder that does not exist until a stamping creates it.
  fs::path output = dir / "out" / "stamped_in.pdf";
  StampSettings settings;
  SealImage seal = std::make_shared<const Raster>(test::test_seal());
};

struct GeometryCase {
  std::string name;
  std::function<void(test::PdfBuilder&)> build;
  double width;  // the unrotated page rectangle
  double height;
  // The displayed rotation in degrees; with width and height it maps seal points onto the render.
  int rotation;
};

// Lets GoogleTest print a case by its name rather than its bytes.
void PrintTo(const GeometryCase& c, std::ostream* out) {
  *out << c.name;
}

class PageGeometryTest : public StampPdfTest, public ::testing::WithParamInterface<GeometryCase> {};

void set_rotate(test::PdfBuilder& pdf, pdf_obj* dict, int degrees) {
  // Writes /Rotate on whatever dictionary is given, either a page or the page tree root.
  mupdf::guarded(pdf.ctx(), [&] { pdf_dict_put_int(pdf.ctx(), dict, PDF_NAME(Rotate), degrees); });
}

// The page carries /Rotate itself, while its unrotated rectangle stays 595 × 842.
GeometryCase own_rotation(int degrees) {
  return {"own_rotate_" + std::to_string(degrees),
          [degrees](test::PdfBuilder& pdf) { set_rotate(pdf, pdf.add_page(), degrees); }, 595, 842,
          degrees};
}

// /Rotate is set on the page tree root after the page is added, so the page has it only by
// inheritance.
GeometryCase inherited_rotation(int degrees) {
  return {"inherited_rotate_" + std::to_string(degrees),
          [degrees](test::PdfBuilder& pdf) {
            pdf.add_page();
            set_rotate(pdf, pdf.pages_root(), degrees);
          },
          595, 842, degrees};
}

// An A4 page whose content ends in `tail`, after the usual content.
GeometryCase ending(const std::string& name, const std::string& tail) {
  // The tail comes after the usual page content, so the page's content ends in whatever state the
  // tail leaves.
  return {"ends_in_" + name,
          [tail](test::PdfBuilder& pdf) { pdf.add_page(kA4, test::page_content(kA4) + tail); }, 595,
          842, 0};
}

// width and height are the box the seal is placed in: a media box moved off the origin still
// measures 595 × 842, while a crop box of 50..545 by 60..800 gives 495 × 740.
const GeometryCase kGeometryCases[] = {
    {"plain_a4", [](test::PdfBuilder& pdf) { pdf.add_page(); }, 595, 842, 0},
    {"media_box_off_origin",
     [](test::PdfBuilder& pdf) {
       // MediaBox 100..695 by 200..1042 has A4's size but is moved away from the origin.
       pdf.add_page({100, 200, 695, 1042});
     },
     595, 842, 0},
    {"crop_box_inside_media_box",
     [](test::PdfBuilder& pdf) {
       pdf_obj* page = pdf.add_page();
       mupdf::guarded(pdf.ctx(), [&] {
         pdf_dict_put_rect(pdf.ctx(), page, PDF_NAME(CropBox), fz_make_rect(50, 60, 545, 800));
       });
     },
     495, 740, 0},
    own_rotation(90),
    own_rotation(180),
    own_rotation(270),
    inherited_rotation(90),
    inherited_rotation(180),
    inherited_rotation(270),
    // Two states left open, the last one scaled: nothing may shrink or move the seal.
    {"unbalanced_q",
     [](test::PdfBuilder& pdf) {
       pdf.add_page(kA4, test::page_content(kA4) + "q 0.5 0 0 0.5 0 0 cm q 1 0 0 1 30 30 cm\n");
     },
     595, 842, 0},
    // Inline image data holding "Q" bytes must not count as closing the open states.
    {"inline_image_data_with_Q",
     [](test::PdfBuilder& pdf) {
       pdf.add_page(kA4, test::page_content(kA4) +
                             "q 0.5 0 0 0.5 0 0 cm q BI /W 4 /H 1 /BPC 8 /CS /G ID Q Q\n EI\n");
     },
     595, 842, 0},
    // Three states left open; "Q" inside strings, a name and a comment closes none of them.
    {"Q_in_strings_names_and_comments",
     [](test::PdfBuilder& pdf) {
       pdf.add_page(kA4, test::page_content(kA4) +
                             "q 0.5 0 0 0.5 0 0 cm q q BT (Q \\) (Q) Q) Tj ET /Q % Q\n");
     },
     595, 842, 0},
    // MuPDF reads the keyword "#71" as q: three states are left open.
    {"escaped_Q_keyword",
     [](test::PdfBuilder& pdf) {
       pdf.add_page(kA4, test::page_content(kA4) +
                             "q 0.5 0 0 0.5 0 0 cm #71 1 0 0 1 0 0 cm #71 1 0 0 1 0 0 cm\n");
     },
     595, 842, 0},
    // A Q with no q closes the state a wrapper would open, then the page scales what follows.
    {"surplus_Q",
     [](test::PdfBuilder& pdf) {
       pdf.add_page(kA4, test::page_content(kA4) + "Q 0.5 0 0 0.5 0 0 cm\n");
     },
     595, 842, 0},
    // Content that ends in a state no operator after it escapes: in a comment without an end of
    // line, with a clip outside any q, in a text object, a marked-content sequence, a string, an
    // array, an inline image.
    ending("comment_without_end_of_line", "q 0.5 0 0 0.5 0 0 cm % the last words"),
    ending("clip_outside_q", "0 0 1 1 re W n"),
    ending("text_object", "q 0.5 0 0 0.5 0 0 cm BT"),
    ending("marked_content", "/OC /Layer BDC q 0.5 0 0 0.5 0 0 cm"),
    ending("string", "q 0.5 0 0 0.5 0 0 cm (never closed"),
    ending("array", "q 0.5 0 0 0.5 0 0 cm [(a) 2"),
    ending("inline_image", "q 0.5 0 0 0.5 0 0 cm BI /W 4 /H 1 /BPC 8 /CS /G ID \x01\x02"),
};

TEST_P(PageGeometryTest, SealLandsAtTheCornerOverTheContentAndNothingElseChanges) {
  const GeometryCase& c = GetParam();
  test::PdfBuilder pdf(ctx);
  // Each case builds its own page in a fresh PdfBuilder, which is then saved as the input.
  c.build(pdf);
  pdf.save(input);

  stamp(input);

  const test::PdfFacts before = test::read_facts(ctx, input);
  const test::PdfFacts after = test::read_facts(ctx, output);
  EXPECT_EQ(after.pages, before.pages);
  EXPECT_EQ(after.own_rotation, before.own_rotation);
  EXPECT_EQ(after.displayed_rotation, before.displayed_rotation);
  // Stamping adds exactly two image objects: the seal and its soft mask.
  EXPECT_EQ(after.image_objects, before.image_objects + 2) << "one image and its soft mask";

  const Render original = test::render_page(ctx, input, 0);
  const Render stamped = test::render_page(ctx, output, 0);
  // The default place is 150 points square, 50 points in from the right and lower edges of the
  // unrotated box. For A4 that gives x = 595 - 200 = 395 and y = 842 - 200 = 642.
  const double x = c.width - 150 - 50;
  const double y = c.height - 150 - 50;
  expect_seal_at(stamped, x, y, c.width, c.height, c.rotation, c.name);
  // Every pixel outside the seal's displayed box must match the unstamped render.
  EXPECT_EQ(test::differences_outside(
                original, stamped,
                displayed_box(fz_make_rect(x, y, x + 150, y + 150), c.width, c.height, c.rotation)),
            0);
}

// Each instantiated test takes the case's name field as its name.
INSTANTIATE_TEST_SUITE_P(Pages, PageGeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return info.param.name; });

// The numbers of a page's /Resources and /Contents objects, and whether its resources list
// XObjects.
struct PageObjects {
  // Object numbers, compared to see whether a page still points at the same shared objects.
  int resources = 0;
  int contents = 0;
  bool has_xobjects = false;
  // The defaulted comparison lets EXPECT_EQ compare whole records.
  bool operator==(const PageObjects&) const = default;
};

void PrintTo(const PageObjects& p, std::ostream* out) {
  *out << "{resources " << p.resources << ", contents " << p.contents
       << (p.has_xobjects ? ", with XObjects}" : ", no XObjects}");
}

// Opens the saved file separately from any stamping and reads the page's /Resources and /Contents
// as they are stored.
PageObjects page_objects(mupdf::Context& ctx, const fs::path& path, int page_index) {
  fz_context* c = ctx.get();
  const std::string name = path.string();
  pdf_document* handle = nullptr;
  mupdf::guarded(c, [&] { handle = pdf_open_document(c, name.c_str()); });
  // Once opened, the handle is handed to mupdf::Document.
  mupdf::Document doc(c, handle);
  PageObjects objects;
  mupdf::guarded(c, [&] {
    // page_index is zero-based.
    pdf_obj* page = pdf_lookup_page_obj(c, handle, page_index);
    pdf_obj* resources = pdf_dict_get(c, page, PDF_NAME(Resources));
    objects.resources = pdf_to_num(c, resources);
    objects.contents = pdf_to_num(c, pdf_dict_get(c, page, PDF_NAME(Contents)));
    objects.has_xobjects = pdf_dict_get(c, resources, PDF_NAME(XObject)) != nullptr;
  });
  return objects;
}

// Few stamped pages copy what they share; many stamped pages also count the users of each
// resources dictionary first. Either way the pages left unstamped keep their objects as they were.
TEST_F(StampPdfTest, PagesSharingResourcesAndContentsKeepThemWhenNotStamped) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 6; ++i) {
    pdf.add_page();
  }
  // One resources dictionary and one content stream are put on all six pages, replacing what each
  // page had.
  mupdf::Obj resources = pdf.new_resources();
  mupdf::Obj contents = pdf.new_stream(test::page_content(kA4));
  for (int i = 0; i < 6; ++i) {
    mupdf::guarded(ctx.get(), [&] {
      pdf_dict_put(ctx.get(), pdf.page(i), PDF_NAME(Resources), resources.get());
      pdf_dict_put(ctx.get(), pdf.page(i), PDF_NAME(Contents), contents.get());
    });
  }
  pdf.save(input);
  settings.stamp_mode = "custom_pages";
  // The shared object numbers, read from the input before any stamping.
  const PageObjects shared = page_objects(ctx, input, 0);

  // One stamped page out of six, then five: the two routes the comment above describes for few and
  // many stamped pages.
  for (const char* pages : {"2", "1-5"}) {
    settings.custom_pages = pages;
    // pages_to_stamp gives zero-based indices, matched against the loop's i below.
    const std::vector<int> stamped_pages = pages_to_stamp(settings.stamp_mode, pages, 6);

    stamp(input);

    for (int i = 0; i < 6; ++i) {
      const Render before = test::render_page(ctx, input, i);
      const Render after = test::render_page(ctx, output, i);
      const bool is_stamped =
          std::find(stamped_pages.begin(), stamped_pages.end(), i) != stamped_pages.end();
      if (is_stamped) {
        expect_seal_at(after, 395, 642, 595, 842, 0,
                       std::string(pages) + " page " + std::to_string(i + 1));
        // 393..547 by 640..794 is the seal's 395..545 by 642..792 widened by two points on each
        // side.
        EXPECT_EQ(test::differences_outside(before, after, {393, 640, 547, 794}), 0);
      } else {
        EXPECT_EQ(test::differences_outside(before, after, {0, 0, 0, 0}), 0);
        // Unstamped pages must still point at the very same shared objects, with XObjects listed
        // as before.
        EXPECT_EQ(page_objects(ctx, output, i), shared) << pages << " page " << i + 1;
      }
    }
  }
}

// Pages with resources of their own take the seal's name in place: the file grows by the seal
// image and a few bytes a page, not by a copy of every page's resources.
TEST_F(StampPdfTest, StampingAllPagesGrowsTheFileByOneSealImageAndAFewBytesAPage) {
  constexpr int kPages = 40;
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < kPages; ++i) {
    pdf.add_page();
  }
  pdf.save(input);
  settings.stamp_mode = "first_page";
  stamp(input);
  // One stamped page is the baseline, so growth counts only what the other 39 pages add.
  const auto one_page = std::intmax_t(fs::file_size(output));
  settings.stamp_mode = "all_pages";

  stamp(input);

  const auto growth = std::intmax_t(fs::file_size(output)) - one_page;
  // An allowance of 60 bytes a page, 2,400 for 40 pages.
  EXPECT_LT(growth, 60 * kPages);
  // Still two image objects: every page refers to the one seal and its mask.
  EXPECT_EQ(test::read_facts(ctx, output).image_objects, 2);
}

TEST_F(StampPdfTest, InheritedResourcesKeepTheTextOfEveryPage) {
  test::PdfBuilder pdf(ctx);
  // These pages are built without resources of their own, and the root's dictionary below is the
  // one they inherit.
  pdf.add_page(kA4, std::nullopt, false);
  pdf.add_page(kA4, std::nullopt, false);
  mupdf::Obj resources = pdf.new_resources();
  mupdf::guarded(ctx.get(), [&] {
    pdf_dict_put(ctx.get(), pdf.pages_root(), PDF_NAME(Resources), resources.get());
  });
  pdf.save(input);
  settings.stamp_mode = "first_page";

  stamp(input);

  const Render stamped = test::render_page(ctx, output, 0);
  expect_seal_at(stamped, 395, 642, 595, 842, 0, "page 1");
  EXPECT_EQ(
      test::differences_outside(test::render_page(ctx, input, 0), stamped, {393, 640, 547, 794}),
      0);
  // The unstamped second page must render exactly as before, so the inherited resources it reads
  // were not altered for it.
  EXPECT_EQ(test::differences_outside(test::render_page(ctx, input, 1),
                                      test::render_page(ctx, output, 1), {0, 0, 0, 0}),
            0);
}

TEST_F(StampPdfTest, AllPagesShareOneSealImage) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 5; ++i) {
    pdf.add_page();
  }
  pdf.save(input);
  settings.stamp_mode = "all_pages";

  stamp(input);

  EXPECT_EQ(test::read_facts(ctx, output).image_objects, 2);
  for (int i = 0; i < 5; ++i) {
    expect_seal_at(test::render_page(ctx, output, i), 395, 642, 595, 842, 0,
                   "page " + std::to_string(i + 1));
  }
}

TEST_F(StampPdfTest, LogsEveryStepOfAPageModeDocument) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  set_rotate(pdf, pdf.add_page(), 90);
  pdf.save(input);
  settings.stamp_mode = "all_pages";
  // 85 percent is logged as opacity=0.85.
  settings.stamp_opacity = 85;

  const std::vector<std::string> lines = stamp(input);

  const std::string in = input.string();
  const std::string out = output.string();
  // Only the rotated page logs its detected rotation before placement and the restored rotation
  // after insertion; both positions are given on the unrotated page.
  EXPECT_THAT(lines,
              ElementsAre("\n[stamp_pdf] Processing: " + in, "[stamp_pdf] Output: " + out,
                          "[stamp_pdf] PDF opened: 2 pages",
                          "[stamp_pdf] Settings: mode=all_pages, size=150, opacity=0.85",
                          "[stamp_pdf] Page 1: position (395.0, 642.0), rotation=0",
                          "[stamp_pdf]   Stamp inserted successfully",
                          "[stamp_pdf] Page 2: Detected rotation 90 degrees",
                          "[stamp_pdf] Page 2: position (395.0, 642.0), rotation=90",
                          "[stamp_pdf]   Stamp inserted successfully",
                          "[stamp_pdf]   Restored rotation to 90", "[stamp_pdf] Saving to: " + out,
                          "[stamp_pdf] PDF saved successfully"));
}

TEST_F(StampPdfTest, SettingsLineShowsTheOpacityAsAShortDecimal) {
  test::PdfBuilder pdf(ctx);
  pdf.save(input);
  // The percentage over 100, printed with at least one decimal and no trailing zeros: 100 gives
  // 1.0, 7 gives 0.07, and 250 gives 2.5 without clamping.
  const std::pair<int, std::string> cases[] = {{100, "1.0"}, {85, "0.85"}, {10, "0.1"},
                                               {50, "0.5"},  {7, "0.07"},  {250, "2.5"}};
  for (const auto& [percent, text] : cases) {
    settings.stamp_opacity = percent;
    // The settings line is the fourth line, after the processing, output and page-count lines.
    EXPECT_EQ(stamp(input).at(3),
              "[stamp_pdf] Settings: mode=first_page, size=150, opacity=" + text);
  }
}

TEST_F(StampPdfTest, ClampedFractionalPositionsKeepTheirFractions) {
  test::PdfBuilder pdf(ctx);
  // x: 395.276 - 500 is below 0 and clamps to 0. y: 641.89 + 80 = 721.89 lies past the lowest
  // place a 150-point seal fits, 841.89 - 150 = 691.89, so it clamps there and is logged with its
  // fraction as 691.9.
  pdf.add_page({0, 0, 595.276f, 841.89f});
  pdf.add_page();
  pdf.save(input);
  settings.stamp_mode = "all_pages";
  settings.stamp_x_offset = -500;
  settings.stamp_y_offset = 80;

  const std::vector<std::string> lines = stamp(input);

  EXPECT_THAT(lines, ::testing::Contains("[stamp_pdf] Page 1: position (0.0, 691.9), rotation=0"));
  EXPECT_THAT(lines, ::testing::Contains("[stamp_pdf] Page 2: position (0.0, 692.0), rotation=0"));
  // Page 2 is full A4, so its clamped seal sits at (0, 692), where the render can check it.
  expect_seal_at(test::render_page(ctx, output, 1), 0, 692, 595, 842, 0, "clamped");
}

TEST_F(StampPdfTest, ADocumentWithoutPagesIsSavedAsItIs) {
  test::PdfBuilder pdf(ctx);
  // Saved without adding a page, so the document has no pages.
  pdf.save(input);

  const std::vector<std::string> lines = stamp(input);

  EXPECT_EQ(test::read_facts(ctx, output).pages, 0);
  // The page-count line is the third log line.
  EXPECT_EQ(lines.at(2), "[stamp_pdf] PDF opened: 0 pages");
  EXPECT_EQ(lines.back(), "[stamp_pdf] PDF saved successfully");
}

TEST_F(StampPdfTest, AListThatSelectsNoPageSavesAnUnchangedCopy) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  // An unknown mode selects no page, like a list that names only pages past the end.
  for (const char* mode : {"custom_pages", "no_such_mode"}) {
    settings.stamp_mode = mode;
    settings.custom_pages = "5-9";

    stamp(input);

    // No image object is added when no page is stamped.
    EXPECT_EQ(test::read_facts(ctx, output).image_objects, 0) << mode;
    EXPECT_EQ(test::differences_outside(test::render_page(ctx, input, 0),
                                        test::render_page(ctx, output, 0), {0, 0, 0, 0}),
              0)
        << mode;
  }
}

// The report tells a copy saved without any seal from a stamped one, and why.
TEST_F(StampPdfTest, TheReportSaysWhenAFileGotNoSeal) {
  struct Case {
    const char* mode;
    const char* pages;
    int page_count;
    std::optional<Unsealed> unsealed;
  };
  const Case cases[] = {
      {"custom_pages", "1,3", 3, std::nullopt},
      {"custom_pages", "1\uFF0C3", 3, Unsealed::kNoPageSelected},
      {"custom_pages", "5-9", 3, Unsealed::kNoPageSelected},
      {"cross_page", "", 2, std::nullopt},
      {"cross_page", "", 1, Unsealed::kTooFewForSeam},
      {"first_page", "", 0, Unsealed::kNoPages},
  };
  for (const Case& c : cases) {
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < c.page_count; ++i) {
      pdf.add_page();
    }
    pdf.save(input);
    settings.stamp_mode = c.mode;
    settings.custom_pages = c.pages;
    BufferedLog log;
    const StampReport report = stamp_document(ctx, input, output, settings, seal, log);
    // report.pages is the document's page count, whether or not any page was stamped.
    EXPECT_EQ(report.pages, c.page_count) << c.mode << " " << c.pages;
    EXPECT_EQ(report.unsealed, c.unsealed) << c.mode << " " << c.pages << " " << c.page_count;
  }
}

// Damaged files open repaired and are stamped like any other.
TEST_F(StampPdfTest, DamagedFilesAreRepairedAndStamped) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  const std::string good = test::read_file(input);
  const std::string::size_type startxref = good.rfind("startxref");
  // truncated cuts the file before its last cross-reference section. Searching back from startxref
  // - 1 cannot match the "xref" inside "startxref" itself. broken_startxref replaces the offset
  // after startxref with one that leads to no cross-reference.
  const std::pair<std::string, std::string> cases[] = {
      {"truncated", good.substr(0, good.rfind("xref", startxref - 1))},
      {"broken_startxref", good.substr(0, startxref) + "startxref\n99999\n%%EOF\n"},
  };
  for (const auto& [name, bytes] : cases) {
    test::write_file(input, bytes);

    stamp(input);

    EXPECT_EQ(test::read_facts(ctx, output).pages, 1) << name;
    expect_seal_at(test::render_page(ctx, output, 0), 395, 642, 595, 842, 0, name);
  }
}

TEST_F(StampPdfTest, FilesThatAreNoPdfFailToOpen) {
  const std::pair<std::string, std::string> cases[] = {
      {"text", "This is a text file, not a PDF.\n"},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) {
    test::write_file(input, bytes);
    // Only the prefix is checked here; FilesThatAreNoPdfSaySoInWords checks the full wording.
    EXPECT_THAT(failure(input), StartsWith("Cannot open PDF: ")) << name;
  }
}

TEST_F(StampPdfTest, AMissingInputFailsBeforeOpening) {
  // A missing file is reported with its path before any attempt to open it.
  EXPECT_EQ(failure(dir / "missing.pdf"),
            "Input file not found: " + (dir / "missing.pdf").string());
}

// Write options for AES-128 encryption that allow printing only. snprintf copies each password
// into the fixed-size field, cutting it to fit and ending it with a null.
pdf_write_options encrypted(const char* user_password, const char* owner_password) {
  pdf_write_options options = pdf_default_write_options;
  options.do_encrypt = PDF_ENCRYPT_AES_128;
  options.permissions = PDF_PERM_PRINT;
  std::snprintf(options.upwd_utf8, sizeof options.upwd_utf8, "%s", user_password);
  std::snprintf(options.opwd_utf8, sizeof options.opwd_utf8, "%s", owner_password);
  return options;
}

TEST_F(StampPdfTest, APdfThatNeedsAPasswordFailsWithoutOutput) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input, encrypted("user", "owner"));

  // Opening needs the user password, and none is given.
  EXPECT_EQ(failure(input), "Cannot open PDF: password required");
}

TEST_F(StampPdfTest, AnOwnerPasswordOnlyPdfIsStampedAndStaysEncrypted) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  // With an empty user password the file opens without asking; the owner password only restricts
  // what may be done.
  pdf.save(input, encrypted("", "owner"));

  stamp(input);

  // The output keeps the input's encryption.
  EXPECT_TRUE(test::read_facts(ctx, output).encrypted);
  expect_seal_at(test::render_page(ctx, output, 0), 395, 642, 595, 842, 0, "owner password");
}

TEST_F(StampPdfTest, NoSealImageFailsWithoutOutput) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  // A null seal image is rejected before anything is written.
  seal = nullptr;

  EXPECT_EQ(failure(input), "Stamp image not set");
}

TEST_F(StampPdfTest, SealSizesThatCannotBePreparedFailInOrder) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  // Each pair is too large to prepare. 8193 fails on its own. 5800 turned 45 degrees needs a box
  // of about 5800 × 1.414 ≈ 8202. The largest int must also be rejected with its own size in the
  // message.
  const std::pair<int, int> too_large[] = {{8193, 0}, {5800, 45}, {2147483647, 0}};
  for (const auto& [size, rotation] : too_large) {
    settings.stamp_size = size;
    settings.stamp_rotation = rotation;
    EXPECT_THAT(failure(input), StartsWith("Stamp size too large: " + std::to_string(size)))
        << size;
  }
  settings.stamp_rotation = 0;
  // Zero and negative sizes fail too, with some message.
  for (int size : {0, -20}) {
    settings.stamp_size = size;
    EXPECT_FALSE(failure(input).empty()) << size;
  }
}

// The largest seal that can be prepared can be stamped: one limit for both.
TEST_F(StampPdfTest, ASealOf5000PointsIsStamped) {
  test::PdfBuilder pdf(ctx);
  // A 6000-point page leaves room for a 5000-point seal.
  pdf.add_page(fz_rect{0, 0, 6000, 6000});
  pdf.save(input);
  settings.stamp_size = 5000;
  stamp(input);
  EXPECT_EQ(test::read_facts(ctx, output).pages, 1);
}

// Resources, or the images in them, written as an array holding the dictionary: the
// dictionary is read, and the seal goes on; an array without one gets a dictionary of its own.
TEST_F(StampPdfTest, ResourcesWrittenAsArraysAreReadAsTheDictionaryTheyHold) {
  test::PdfBuilder pdf(ctx);
  fz_context* c = ctx.get();
  // Four pages with odd /Resources: an array holding the dictionary, a dictionary whose /XObject
  // is an array holding a dictionary, an empty array, and an integer.
  const std::vector<std::function<void(pdf_obj*)>> odd_resources = {
      [&](pdf_obj* page) {
        const mupdf::Obj resources = pdf.new_resources();
        mupdf::guarded(c, [&] {
          pdf_obj* array = pdf_new_array(c, pdf.doc(), 1);
          pdf_array_push(c, array, resources.get());
          pdf_dict_put_drop(c, page, PDF_NAME(Resources), array);
        });
      },
      [&](pdf_obj* page) {
        mupdf::guarded(c, [&] {
          pdf_obj* array = pdf_new_array(c, pdf.doc(), 1);
          pdf_array_push_drop(c, array, pdf_new_dict(c, pdf.doc(), 1));
          pdf_dict_put_drop(c, pdf_dict_get(c, page, PDF_NAME(Resources)), PDF_NAME(XObject),
                            array);
        });
      },
      [&](pdf_obj* page) {
        mupdf::guarded(c, [&] {
          pdf_dict_put_drop(c, page, PDF_NAME(Resources), pdf_new_array(c, pdf.doc(), 0));
        });
      },
      [&](pdf_obj* page) {
        mupdf::guarded(c, [&] { pdf_dict_put_int(c, page, PDF_NAME(Resources), 7); });
      },
  };
  for (const auto& make_odd : odd_resources) {
    make_odd(pdf.add_page());
  }
  pdf.save(input);
  settings.stamp_mode = "all_pages";
  BufferedLog log;

  const StampReport report = stamp_document(ctx, input, output, settings, seal, log);

  // No page is reported missed: each page ends up with a usable dictionary and is sealed.
  EXPECT_TRUE(report.missed_pages.empty());
  for (int page = 0; page < int(odd_resources.size()); ++page) {
    expect_seal_at(test::render_page(ctx, output, page), 395, 642, 595, 842, 0,
                   "page " + std::to_string(page + 1));
  }
}

TEST_F(StampPdfTest, APageWhoseInsertionFailsIsLoggedAndTheOthersAreStamped) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  // make_unsealable prepares page 2 so that inserting the seal there fails, while pages 1 and 3
  // are ordinary.
  test::make_unsealable(pdf, pdf.add_page());
  pdf.add_page();
  pdf.save(input, test::compressed_writing());
  settings.stamp_mode = "all_pages";
  BufferedLog log;

  const StampReport report = stamp_document(ctx, input, output, settings, seal, log);

  EXPECT_THAT(log.lines(),
              ::testing::Contains(StartsWith("[stamp_pdf]   Failed to insert stamp: ")));
  EXPECT_EQ(log.lines().back(), "[stamp_pdf] PDF saved successfully");
  // missed_pages holds one-based page numbers, so the second page is reported as 2.
  EXPECT_EQ(report.missed_pages, std::vector{2});
  // A file with a missed page is not reported unsealed, because other pages got the seal.
  EXPECT_EQ(report.unsealed, std::nullopt);
  expect_seal_at(test::render_page(ctx, output, 0), 395, 642, 595, 842, 0, "page 1");
  expect_seal_at(test::render_page(ctx, output, 2), 395, 642, 595, 842, 0, "page 3");
}

// One content stream, shared by three pages, that decodes to more than a page may read: it is
// read no further than that, and each page is drawn from the stream as stored, sealed.
TEST_F(StampPdfTest, ContentBeyondTheBudgetIsReadOnceAndDrawnAsStored) {
  test::PdfBuilder pdf(ctx);
  // kHeldContent + 1 trailing spaces make the decoded stream one byte longer than the budget.
  pdf_obj* first = pdf.add_page(kA4, test::page_content(kA4) + std::string(kHeldContent + 1, ' '));
  for (int i = 1; i < 3; ++i) {
    pdf_obj* page = pdf.add_page();
    mupdf::guarded(ctx.get(), [&] {
      // Pages 2 and 3 take page 1's /Contents object, so three pages share the one stream.
      pdf_dict_put(ctx.get(), page, PDF_NAME(Contents),
                   pdf_dict_get(ctx.get(), first, PDF_NAME(Contents)));
    });
  }
  pdf_write_options compressed = pdf_default_write_options;
  // Compression makes the stored stream much smaller than the content it decodes to.
  compressed.do_compress = 1;
  pdf.save(input, compressed);
  settings.stamp_mode = "all_pages";
  BufferedLog log;

  const StampReport report = stamp_document(ctx, input, output, settings, seal, log);

  EXPECT_TRUE(report.missed_pages.empty());
  const test::Render original = test::render_page(ctx, input, 0);
  for (int page = 0; page < 3; ++page) {
    const test::Render stamped = test::render_page(ctx, output, page);
    expect_seal_at(stamped, 395, 642, 595, 842, 0, "page " + std::to_string(page + 1));
    // Each page, sealed, must match the unstamped first page everywhere outside the seal.
    EXPECT_EQ(test::differences_outside(
                  original, stamped, displayed_box(fz_make_rect(395, 642, 545, 792), 595, 842, 0)),
              0);
  }
}

// A page tree that lists a page twice, and a subtree twice: every entry is a page, as viewers
// count them, each stamped once, and the file is reported repaired.
TEST_F(StampPdfTest, PagesListedTwiceStayPagesEachStampedOnce) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.add_page();
  mupdf::guarded(ctx.get(), [&] {
    pdf_obj* kids = pdf_dict_get(ctx.get(), pdf.pages_root(), PDF_NAME(Kids));
    // The first kid is pushed again and Count set to 3, so the tree lists page 1 twice.
    pdf_array_push(ctx.get(), kids, pdf_array_get(ctx.get(), kids, 0));
    pdf_dict_put_int(ctx.get(), pdf.pages_root(), PDF_NAME(Count), 3);
  });
  pdf.save(input);
  settings.stamp_mode = "all_pages";
  settings.stamp_opacity = 50;  // a page stamped twice would show a darker seal
  BufferedLog log;

  const StampReport report = stamp_document(ctx, input, output, settings, seal, log);

  // A tree that lists a page twice makes the file count as repaired.
  EXPECT_TRUE(report.repaired);
  EXPECT_EQ(report.pages, 3);
  EXPECT_EQ(test::read_facts(ctx, output).pages, 3);
  const test::Render middle = test::render_page(ctx, output, 1);
  for (const int page : {0, 2}) {
    const test::Render render = test::render_page(ctx, output, page);
    EXPECT_EQ(render.at(395 + 120, 642 + 20), middle.at(395 + 120, 642 + 20)) << page;
    // All three pages must render the same pixels, so none carries a second, darker seal.
    EXPECT_EQ(render.rgb, middle.rgb) << page;
  }
}

TEST_F(StampPdfTest, AMissingOutputFolderIsCreatedAndAnEarlierFileReplaced) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  // Three levels of missing folders.
  output = dir / "a" / "b" / "c" / "stamped_in.pdf";
  stamp(input);
  // A plain file put at the output path between the runs must be replaced by the second stamping.
  test::write_file(output, "earlier");

  stamp(input);

  expect_seal_at(test::render_page(ctx, output, 0), 395, 642, 595, 842, 0, "replaced");
  // Only the output is left in the folder, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), {}), 1);
}

// A name of 80 Chinese characters: the output's name is 252 bytes, near the system's limit of
// 255, and the file being written never needs a longer one.
TEST_F(StampPdfTest, ANameNearTheSystemsLimitIsStamped) {
  std::string name;
  for (int i = 0; i < 80; ++i) {
    // Each character is three UTF-8 bytes: 80 × 3 = 240, plus "stamped_" (8) and ".pdf" (4), gives
    // 252.
    name += "合";
  }
  input = dir / text_path(name + ".pdf");
  output = dir / "out" / text_path("stamped_" + name + ".pdf");
  ASSERT_EQ(utf8_text(output.filename()).size(), 252u);
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);

  stamp(input);

  expect_seal_at(test::render_page(ctx, output, 0), 395, 642, 595, 842, 0, "long name");
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), {}), 1);
}

// Files that are no PDF say so in words, with MuPDF's detail after them.
TEST_F(StampPdfTest, FilesThatAreNoPdfSaySoInWords) {
  const struct {
    const char* bytes;
    const char* message;
  } cases[] = {
      {"", "Cannot open PDF: the file is empty"},
      {"hello", "Cannot open PDF: the file is damaged or not a PDF (no objects found)"},
  };
  for (const auto& c : cases) {
    test::write_file(input, c.bytes);
    // The empty file gets its own wording; other unreadable bytes get MuPDF's detail in brackets.
    EXPECT_EQ(failure(input), c.message);
  }
}

#ifndef _WIN32
// A FIFO or a device named as an input would be read forever: it fails at once. (POSIX FIFOs
// and /dev.)
TEST_F(StampPdfTest, AFifoOrADeviceFailsAtOnce) {
  // The FIFO must be made for the test to mean anything; the link gives a device a .pdf name.
  ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.pdf");
  for (const char* name : {"pipe.pdf", "zero.pdf"}) {
    BufferedLog log;
    try {
      stamp_document(ctx, dir / name, output, settings, seal, log);
      ADD_FAILURE() << name << " was stamped";
    } catch (const Error& e) {
      // Rejected by file type before any read, with the path quoted.
      EXPECT_EQ(std::string(e.what()), "Not a regular file: '" + path_text(dir / name) + "'");
    }
  }
  EXPECT_FALSE(fs::exists(output));
}

// A write that fails half-way (here: the file size limit, a POSIX resource limit) leaves the
// earlier output as it was and no temporary file.
TEST_F(StampPdfTest, AFailedSaveLeavesTheEarlierOutputAndNoTemporaryFile) {
  test::PdfBuilder pdf(ctx);
  for (int i = 0; i < 20; ++i) {
    pdf.add_page();
  }
  pdf.save(input);
  fs::create_directories(output.parent_path());
  test::write_file(output, "earlier");
  settings.stamp_mode = "all_pages";

  // The file size limit is lowered to 4096 bytes while stamping. SIGXFSZ, which by default ends
  // the process, is ignored so that the write fails with an error instead.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limited);
  BufferedLog log;
  std::string message;
  try {
    stamp_document(ctx, input, output, settings, seal, log);
  } catch (const Error& e) {
    message = e.what();
  }
  // The limit and the signal handling are restored before any expectation runs, so a failing check
  // cannot leave the process limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(message.empty());
  // The failure is logged with the same message that is thrown.
  EXPECT_EQ(log.lines().back(), "[stamp_pdf] Failed to save PDF: " + message);
  // The earlier file keeps its bytes, and no temporary file remains.
  EXPECT_EQ(test::read_file(output), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), {}), 1);
}
#endif

TEST_F(StampPdfTest, AFolderInTheWayFailsTheSaveWithoutTemporaryFile) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  pdf.save(input);
  // A folder with a child stands at the output path, so the saved file cannot replace it.
  fs::create_directories(output / "occupied");

  // An immediately invoked lambda keeps the log local and returns the thrown message, or an empty
  // string when nothing was thrown.
  const std::string message = [&] {
    BufferedLog log;
    try {
      stamp_document(ctx, input, output, settings, seal, log);
    } catch (const Error& e) {
      EXPECT_EQ(log.lines().back(), std::string("[stamp_pdf] Failed to save PDF: ") + e.what());
      return std::string(e.what());
    }
    return std::string();
  }();

  EXPECT_THAT(message, HasSubstr("Cannot replace"));
  EXPECT_TRUE(fs::is_directory(output / "occupied"));
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), {}), 1);
}

// MuPDF gives each saved file a fresh /ID; everything else must match byte for byte.
std::string without_id(std::string bytes) {
  // Replaces the two hex strings of the /ID array, and any spaces around them, with an empty
  // array.
  return std::regex_replace(bytes, std::regex("/ID *\\[ *<[0-9a-fA-F]*> *<[0-9a-fA-F]*> *\\]"),
                            "/ID[]");
}

TEST_F(StampPdfTest, TheSealCacheChangesNeitherBytesNorLines) {
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  set_rotate(pdf, pdf.add_page(), 270);
  pdf.add_page();
  pdf.save(input);
  const fs::path other = dir / "other.pdf";
  {
    test::PdfBuilder second(ctx);
    second.add_page({0, 0, 612, 792});
    second.add_page();
    second.save(other);
  }
  for (const char* mode : {"all_pages", "cross_page"}) {
    settings.stamp_mode = mode;
    // A rotation and opacity other than the defaults, so a cached seal must reflect both.
    settings.stamp_rotation = 30;
    settings.stamp_opacity = 70;
    const std::vector<std::string> plain_lines = stamp(input);
    const std::string plain = without_id(test::read_file(output));

    SealCache cache;
    // The cache is first filled from another file with different page sizes, then used for the
    // input.
    stamp(other, &cache);
    const std::vector<std::string> cached_lines = stamp(input, &cache);

    // Lines and bytes, apart from the /ID, must match the uncached run.
    EXPECT_EQ(cached_lines, plain_lines) << mode;
    EXPECT_EQ(without_id(test::read_file(output)), plain) << mode;
  }
}

}  // namespace
}  // namespace vardelle
