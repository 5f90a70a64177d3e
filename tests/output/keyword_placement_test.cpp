// The seal centred on a keyword of each page's text: generated pages in the built-in Chinese font
// with the keyword at known places, the seal's centre measured on the rendered output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "output/batch_stamper.h"
#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "preview/page_drawing.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Text size in points; keyword_in_pdf_space also uses it as the fixed advance of one character, so
// the i-th character of a run starts 16 points right of the one before.
constexpr double kTextSize = 16;
// Seal size in points. Tests compare it directly against widths of rendered pixels, so they assume
// a render of one pixel per point.
constexpr double kSeal = 100;
// Both offsets are added to the seal centre in displayed coordinates, where y grows downward. So
// -10 moves the seal up by 10.
constexpr double kXOffset = 20;
constexpr double kYOffset = -10;

// A line of text on a page: its characters, where its baseline starts (PDF space), and which of
// its characters belong to the keyword's last occurrence, [first, last).
struct TextRun {
  // Characters [first, last) of this text are the ones that count as the keyword. first == last,
  // as in {0, 0}, marks a run that adds no keyword characters, for example an earlier or off-page
  // occurrence that must not count.
  std::u32string text;
  double x = 0;
  double y = 0;
  std::size_t first = 0;
  std::size_t last = 0;
};

// One generated page. A nonzero rotation is written as /Rotate. media_box may be offset from the
// origin, so displayed coordinates differ from PDF ones even when the page is unrotated.
struct PageCase {
  std::string name;
  std::vector<TextRun> runs;  // none: a page of one image and no text
  int rotation = 0;
  fz_rect media_box = test::kA4;
};

// Where the keyword's characters stand in PDF space: each character advances one em (the font
// has no widths of its own in the file), spans its glyph's advance, and reaches from the font's
// descender to its ascender; blanks do not count.
std::optional<fz_rect> keyword_in_pdf_space(mupdf::Context& ctx, const PageCase& page) {
  // Both values are in em units and are scaled by kTextSize below, measured from the run's
  // baseline y.
  const auto [ascender, descender] = test::cjk_ascender_descender(ctx);
  std::optional<fz_rect> box;
  for (const TextRun& run : page.runs) {
    for (std::size_t i = run.first; i < run.last; ++i) {
      const char32_t c = run.text[i];
      // Blanks, including the ideographic space U+3000, add no box. They still take their em of
      // advance, because x below comes from the index i, not from a running sum.
      if (c == U' ' || c == U'\u3000') {
        continue;
      }
      // For example, "合同甲方（盖章）：" at x 80 with first 2 gives its first keyword character x = 80 +
      // 16 * 2 = 112.
      const double x = run.x + kTextSize * double(i);
      const fz_rect glyph = fz_make_rect(float(x), float(run.y + descender * kTextSize),
                                         float(x + test::cjk_advance(ctx, c) * kTextSize),
                                         float(run.y + ascender * kTextSize));
      // The box grows to the union of every counted glyph, even across runs and lines. It stays
      // empty when no character counts, and on_keyword then fails its check.
      box = box ? fz_union_rect(*box, glyph) : glyph;
    }
  }
  return box;
}

// A point of the page's PDF space as a viewer displays it, by MuPDF's own page transform.
fz_point displayed_point(mupdf::Context& ctx, const fs::path& path, int page_index, fz_point p) {
  // Opens the file afresh and asks MuPDF for the page transform, which covers /Rotate and a media
  // box away from the origin. The test's expected positions therefore follow the same mapping a
  // viewer uses.
  fz_context* c = ctx.get();
  const std::string name = path.string();
  fz_point shown{};
  mupdf::guarded(c, [&] {
    pdf_document* doc = pdf_open_document(c, name.c_str());
    pdf_page* page = nullptr;
    // fz_var keeps page's value intact when fz_try unwinds, so fz_always sees what was loaded.
    fz_var(page);
    fz_try(c) {
      page = pdf_load_page(c, doc, page_index);
      fz_rect box{};
      fz_matrix ctm{};
      pdf_page_transform(c, page, &box, &ctm);
      shown = fz_transform_point(p, ctm);
    }
    // Runs on success and on error alike, so the page and document are dropped before fz_catch
    // passes any error on.
    fz_always(c) {
      fz_drop_page(c, &page->super);
      pdf_drop_document(c, doc);
    }
    fz_catch(c) {
      fz_rethrow(c);
    }
  });
  return shown;
}

// The box of the rendered seal's coloured pixels within `area` of a page; nothing without any.
std::optional<fz_rect> seal_pixels(const test::Render& render, fz_irect area) {
  // Only pixels near pure red, green or blue count, so the pale yellow page fill, black text and
  // the scan image are ignored. The box is in pixel coordinates and its right and bottom edges are
  // exclusive, so one pixel at (3, 4) gives {3, 4, 4, 5}.
  std::optional<fz_rect> box;
  // The area is clamped to the render, which is why kWholePage can be far larger than any page.
  for (int y = std::max(area.y0, 0); y < std::min(area.y1, render.height); ++y) {
    for (int x = std::max(area.x0, 0); x < std::min(area.x1, render.width); ++x) {
      const test::Rgb p = render.at(x, y);
      if (test::near(p, test::kRed) || test::near(p, test::kGreen) || test::near(p, test::kBlue)) {
        const fz_rect pixel = fz_make_rect(float(x), float(y), float(x + 1), float(y + 1));
        box = box ? fz_union_rect(*box, pixel) : pixel;
      }
    }
  }
  return box;
}

// An area larger than any test page. After clamping in seal_pixels it means the whole render.
constexpr fz_irect kWholePage{0, 0, 10000, 10000};

fz_point centre(fz_rect r) {
  return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

// A centre may differ by up to 2 pixels on each axis, to allow for rounding and antialiased edges.
void expect_near(fz_point seen, fz_point wanted, const std::string& where) {
  EXPECT_NEAR(seen.x, wanted.x, 2) << where;
  EXPECT_NEAR(seen.y, wanted.y, 2) << where;
}

class KeywordPlacement : public ::testing::Test {
 protected:
  // Every test starts with keyword placement, a 100-point seal and the offsets above. Individual
  // tests override the mode and any other field they need.
  KeywordPlacement() {
    settings.stamp_size = int(kSeal);
    settings.stamp_x_offset = int(kXOffset);
    settings.stamp_y_offset = int(kYOffset);
    settings.placement = "keyword";
    settings.anchor_text = "甲方（盖章）";
  }

  // Writes to the fixture's input unless a path is given. A later write to the same path replaces
  // the earlier file.
  void write(const std::vector<PageCase>& pages) { write(pages, input); }
  void write(const std::vector<PageCase>& pages, const fs::path& path) {
    test::PdfBuilder pdf(ctx);
    for (const PageCase& page : pages) {
      // Each page is filled with a pale yellow rectangle over its whole media box, so any coloured
      // pixel found later belongs to the seal.
      std::string content =
          fmt::format("q 1 1 0.6 rg {} {} {} {} re f Q\n", page.media_box.x0, page.media_box.y0,
                      page.media_box.x1 - page.media_box.x0, page.media_box.y1 - page.media_box.y0);
      for (const TextRun& run : page.runs) {
        content += test::cjk_line(run.text, run.x, run.y, kTextSize);
      }
      // A page without text gets the image /Im1, 200 points square, placed relative to the media
      // box origin. That makes it a scan that has content but no text to search.
      if (page.runs.empty()) {
        content += fmt::format("q 200 0 0 200 {} {} cm /Im1 Do Q\n", page.media_box.x0 + 50,
                               page.media_box.y0 + 300);
      }
      pdf_obj* dict = pdf.add_page(page.media_box, content);
      // The font and image resources are attached to every page, whether or not its content uses
      // them.
      pdf.use_cjk_font(dict);
      pdf.use_image(dict);
      // /Rotate is written only when set, so unrotated pages carry no such entry.
      if (page.rotation != 0) {
        mupdf::guarded(ctx.get(),
                       [&] { pdf_dict_put_int(ctx.get(), dict, PDF_NAME(Rotate), page.rotation); });
      }
    }
    pdf.save(path);
  }

  // Each call overwrites the output and replaces lines with this run's log, so a test that stamps
  // twice checks only the latest run.
  StampReport stamp() {
    BufferedLog log;
    const StampReport report = stamp_document(ctx, input, output, settings, seal, log);
    lines = log.lines();
    return report;
  }

  // Where the seal's centre belongs on a page of `page` that holds the keyword, as displayed.
  fz_point on_keyword(const PageCase& page, int index) { return on_keyword(page, index, input); }
  // The expected seal centre is the middle of the keyword box, mapped through the page transform
  // of the file at path, then shifted by the offsets. index is the page's position in that file,
  // which may differ from its position in the case list.
  fz_point on_keyword(const PageCase& page, int index, const fs::path& path) {
    const std::optional<fz_rect> keyword = keyword_in_pdf_space(ctx, page);
    EXPECT_TRUE(keyword.has_value()) << page.name;
    const fz_point shown = displayed_point(ctx, path, index, centre(*keyword));
    return {shown.x + float(kXOffset), shown.y + float(kYOffset)};
  }

  // Where the seal's centre belongs at the corner of an unrotated page.
  static fz_point at_corner(const PageCase& page) {
    const double width = page.media_box.x1 - page.media_box.x0;
    const double height = page.media_box.y1 - page.media_box.y0;
    return {float(width - kCornerMargin - kSeal / 2 + kXOffset),
            float(height - kCornerMargin - kSeal / 2 + kYOffset)};
  }

  // Distance from the page edges that at_corner assumes for the seal's near edges.
  static constexpr double kCornerMargin = 50;

  mupdf::Context ctx;
  // Each test gets its own temporary directory, so the input and output paths never collide
  // between tests.
  test::TempDir dir;
  fs::path input = dir / "contract.pdf";
  fs::path output = dir / "stamped_contract.pdf";
  StampSettings settings;
  SealImage seal = std::make_shared<const Raster>(test::test_seal());
  std::vector<std::string> lines;
};

// Built once and shared. Each entry's {first, last} picks the occurrence that should win. In
// SplitOverTwoTextRuns, "乙方甲方" at 150 ends at 150 + 4 * 16 = 214, exactly where "（盖章）" starts. In
// AnOccurrenceOffThePage the second copy starts at x 700, past the page's width. OffsetMediaBox is
// A4-sized but moved to (100, 200).
const std::vector<PageCase>& pages_with_the_keyword() {
  static const std::vector<PageCase> pages = {
      {"OncePerPage", {{U"合同甲方（盖章）：", 80, 300, 2, 8}}},
      {"TwiceOnAPageTheLastCounts",
       {{U"甲方（盖章）", 100, 650, 0, 0}, {U"甲方（盖章）", 300, 200, 0, 6}}},
      {"SplitOverTwoTextRuns", {{U"乙方甲方", 150, 420, 2, 4}, {U"（盖章）", 214, 420, 0, 4}}},
      {"SplitOverTwoLines", {{U"日期甲方（", 168, 500, 2, 5}, {U"盖章）", 120, 480, 0, 3}}},
      {"SpacesBetweenGlyphs", {{U"甲 方（ 盖\u3000章）", 100, 350, 0, 9}}},
      {"HalfWidthForms", {{U"甲方(盖章):", 250, 300, 0, 6}}},
      {"Rotated90", {{U"甲方（盖章）", 120, 500, 0, 6}}, 90},
      {"Rotated180", {{U"甲方（盖章）", 120, 500, 0, 6}}, 180},
      {"Rotated270", {{U"甲方（盖章）", 320, 250, 0, 6}}, 270},
      {"AnOccurrenceOffThePageDoesNotCount",
       {{U"甲方（盖章）", 100, 300, 0, 6}, {U"甲方（盖章）", 700, 300, 0, 0}}},
      {"OffsetMediaBox", {{U"甲方（盖章）", 250, 500, 0, 6}}, 0, {100, 200, 695, 1042}},
  };
  return pages;
}

// Page i of the output matches case i. Every page must show a full-width seal centred within 2
// pixels of its keyword, and no page may be logged as missing the keyword.
TEST_F(KeywordPlacement, TheSealIsCentredOnTheKeywordOnEveryPageThenMovedByTheOffsets) {
  settings.stamp_mode = "all_pages";
  const std::vector<PageCase>& pages = pages_with_the_keyword();
  write(pages);

  const StampReport report = stamp();

  EXPECT_FALSE(report.keyword_missing);
  EXPECT_TRUE(report.missed_pages.empty());
  for (int i = 0; i < int(pages.size()); ++i) {
    const PageCase& page = pages[std::size_t(i)];
    const std::optional<fz_rect> seal_box =
        seal_pixels(test::render_page(ctx, output, i), kWholePage);
    ASSERT_TRUE(seal_box.has_value()) << page.name;
    // A width near kSeal shows the seal was not clipped by the page edge.
    EXPECT_NEAR(seal_box->x1 - seal_box->x0, kSeal, 2) << page.name << ": the whole seal shows";
    expect_near(centre(*seal_box), on_keyword(page, i), page.name);
  }
  EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("keyword not found"))));
}

// Page 1 has the keyword. Page 2 has other text and page 3 only an image. Log messages count pages
// from 1.
TEST_F(KeywordPlacement, PagesWithoutTheKeywordFallBackAsChosen) {
  settings.stamp_mode = "all_pages";
  const std::vector<PageCase> pages = {
      {"WithTheKeyword", {{U"甲方（盖章）", 100, 300, 0, 6}}},
      {"OtherText", {{U"乙方（签字）", 100, 300, 0, 0}}},
      {"ImageOnly", {}},
  };
  write(pages);

  // The same input is stamped twice, so each pass checks a fresh output and a fresh log.
  for (const char* missing : {"corner", "skip"}) {
    SCOPED_TRACE(missing);
    settings.anchor_missing = missing;
    const StampReport report = stamp();

    EXPECT_FALSE(report.keyword_missing);
    // A page the fallback leaves unsealed is not a failure, so missed_pages stays empty even under
    // skip.
    EXPECT_TRUE(report.missed_pages.empty()) << "left out by choice, not by a failure";
    EXPECT_THAT(lines, Contains("[stamp_pdf] keyword not found on page 2"));
    EXPECT_THAT(lines, Contains("[stamp_pdf] keyword not found on page 3"));
    expect_near(centre(*seal_pixels(test::render_page(ctx, output, 0), kWholePage)),
                on_keyword(pages[0], 0), "page 1");
    for (int i = 1; i < 3; ++i) {
      const std::optional<fz_rect> seal_box =
          seal_pixels(test::render_page(ctx, output, i), kWholePage);
      if (std::string(missing) == "skip") {
        EXPECT_FALSE(seal_box.has_value()) << pages[std::size_t(i)].name;
      } else {
        ASSERT_TRUE(seal_box.has_value()) << pages[std::size_t(i)].name;
        expect_near(centre(*seal_box), at_corner(pages[std::size_t(i)]),
                    pages[std::size_t(i)].name);
      }
    }
  }
}

// When no page has the keyword, keyword_missing is set under either fallback. Only skip also
// reports the file as unsealed, with kNoKeyword as the reason.
TEST_F(KeywordPlacement, AFileWithoutTheKeywordAnywhereIsToldOf) {
  settings.stamp_mode = "all_pages";
  write({{"OtherText", {{U"乙方（签字）", 100, 300, 0, 0}}}, {"ImageOnly", {}}});

  settings.anchor_missing = "corner";
  StampReport report = stamp();
  EXPECT_TRUE(report.keyword_missing);
  EXPECT_FALSE(report.unsealed.has_value()) << "sealed at the corners";

  settings.anchor_missing = "skip";
  report = stamp();
  EXPECT_TRUE(report.keyword_missing);
  EXPECT_EQ(report.unsealed, Unsealed::kNoKeyword);
  EXPECT_TRUE(report.missed_pages.empty());
}

// Pages sharing their content each get the seal on the keyword; content stamping would not read
// (beyond the content budget) is a page without text.
TEST_F(KeywordPlacement, SharedContentAndContentBeyondTheBudget) {
  // Pages 2 and 3 end up pointing at page 1's Contents and Resources objects, and page 4 is made
  // unsealable. The file is saved with compressed writing.
  settings.stamp_mode = "all_pages";
  const PageCase page{"Shared", {{U"甲方（盖章）", 100, 300, 0, 6}}};
  {
    test::PdfBuilder pdf(ctx);
    const std::string content = "q 1 1 0.6 rg 0 0 595 842 re f Q\n" +
                                test::cjk_line(page.runs[0].text, 100, 300, kTextSize);
    pdf_obj* first = pdf.add_page(test::kA4, content);
    pdf.use_cjk_font(first);
    for (int i = 0; i < 2; ++i) {
      // Each sharing page is first added with its own copy, then switched to the first page's
      // objects. Searching any of the three pages therefore reads the same content.
      pdf_obj* sharing = pdf.add_page(test::kA4, content);
      mupdf::guarded(ctx.get(), [&] {
        pdf_dict_put(ctx.get(), sharing, PDF_NAME(Contents),
                     pdf_dict_get(ctx.get(), first, PDF_NAME(Contents)));
        pdf_dict_put(ctx.get(), sharing, PDF_NAME(Resources),
                     pdf_dict_get(ctx.get(), first, PDF_NAME(Resources)));
      });
    }
    pdf_obj* beyond = pdf.add_page(test::kA4, content);
    pdf.use_cjk_font(beyond);
    test::make_unsealable(pdf, beyond);
    pdf.save(input, test::compressed_writing());
  }

  // The report is not checked. The outcome is judged from the rendered output and the log lines.
  stamp();

  // Only the three shared pages are expected to carry the seal on the keyword. Page 4 is judged by
  // its log lines alone.
  for (int i = 0; i < 3; ++i) {
    expect_near(centre(*seal_pixels(test::render_page(ctx, output, i), kWholePage)),
                on_keyword(page, i), "page " + std::to_string(i + 1));
  }
  EXPECT_THAT(lines, Contains(::testing::StartsWith("[stamp_pdf] Page 4: cannot read its text: ")));
  EXPECT_THAT(lines, Contains("[stamp_pdf] keyword not found on page 4"));
}

// Corner placement on the first page. Even with the keyword present, nothing is searched,
// keyword_missing stays false, and no log line mentions a keyword.
TEST_F(KeywordPlacement, AtItsDefaultsTheSealStaysAtTheCornerWithoutLookingForText) {
  settings.stamp_mode = "first_page";
  settings.placement = "corner";
  const PageCase page{"WithTheKeyword", {{U"甲方（盖章）", 100, 300, 0, 6}}};
  write({page});

  const StampReport report = stamp();

  EXPECT_FALSE(report.keyword_missing);
  expect_near(centre(*seal_pixels(test::render_page(ctx, output, 0), kWholePage)), at_corner(page),
              "corner");
  EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("keyword"))));
}

// Drops every callback, so the batch run's outcome is read only from the RunTally it returns.
class QuietObserver final : public RunObserver {
 public:
  void update_progress(int, int, const std::string&) override {}
  void log_message(const std::string&) override {}
  void file_unsealed(const std::string&, const std::string&) override {}
  void file_partly_sealed(const std::string&, const std::string&) override {}
  void keyword_not_found(const std::string&) override {}
  void processing_complete(int, int, const std::vector<std::string>&) override {}
};

// A folder of twenty contracts whose signature block sits somewhere else in each, three of them
// scans without text: each output carries the seal on the block, or at the corner of a scan, and
// the run names the scans.
TEST_F(KeywordPlacement, AFolderOfContractsIsSealedOnEachSignatureBlock) {
  // Only the last page of each two-page contract is sealed. Outputs go to dir/out, named
  // "stamped_" plus the input's name.
  settings.stamp_mode = "last_page";
  settings.output_dir = path_text(dir / "out");
  std::vector<fs::path> files;
  std::vector<PageCase> last_pages;
  for (int n = 0; n < 20; ++n) {
    PageCase last{fmt::format("contract{:02}", n), {}};
    // n % 7 == 3 holds for n = 3, 10 and 17, so those three are scans: their last page has no runs
    // and gets the image. For example, n = 5 puts "甲方（盖章）" at (160, 270), with the other party's
    // block at (250, 230).
    if (n % 7 != 3) {
      const double x = 60 + 20.0 * n;
      const double y = 120 + 30.0 * n;
      last.runs = {{U"乙方（盖章）：", 330 - x / 2, y - 40, 0, 0}, {U"甲方（盖章）：", x, y, 0, 6}};
    }
    files.push_back(dir / (last.name + ".pdf"));
    write({{"Terms", {{U"合同条款", 100, 700, 0, 0}}}, last}, files.back());
    last_pages.push_back(last);
  }
  RunInputs inputs(files, settings, seal);
  QuietObserver observer;
  DiscardLog log;

  const RunTally tally = process_files(inputs, document_stamper(nullptr), observer, log);

  // Scans still count as successes, because the corner fallback seals them. They are listed
  // separately, in file order.
  EXPECT_EQ(tally.success, 20);
  EXPECT_THAT(tally.keyword_missing_files,
              ElementsAre("contract03.pdf", "contract10.pdf", "contract17.pdf"));
  for (int n = 0; n < 20; ++n) {
    const PageCase& last = last_pages[std::size_t(n)];
    const fs::path written = dir / "out" / ("stamped_" + last.name + ".pdf");
    const std::optional<fz_rect> seal_box =
        seal_pixels(test::render_page(ctx, written, 1), kWholePage);
    ASSERT_TRUE(seal_box.has_value()) << last.name;
    expect_near(centre(*seal_box),
                last.runs.empty() ? at_corner(last) : on_keyword(last, 1, files[std::size_t(n)]),
                last.name);
  }
}

// The preview puts the seal where the run does, on the page as displayed, and outlines the text
// it found; a page without it shows what the fallback gives.
TEST_F(KeywordPlacement, ThePreviewShowsTheSealWhereTheRunPutsItAndOutlinesTheKeyword) {
  // With skip, page 3 is left unsealed in the output. The preview must then also draw neither a
  // seal nor a keyword outline for it.
  settings.stamp_mode = "all_pages";
  settings.anchor_missing = "skip";
  write({{"Upright", {{U"甲方（盖章）", 100, 300, 0, 6}}},
         {"Rotated90", {{U"甲方（盖章）", 120, 500, 0, 6}}, 90},
         {"OtherText", {{U"乙方（签字）", 100, 300, 0, 0}}}});
  stamp();

  PreviewDocument document(input);
  PreparedSeal prepared;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    DrawRequest request;
    request.page_index = i;
    request.canvas_width = 900;
    request.canvas_height = 1000;
    request.settings = settings;
    request.seal = seal;
    mupdf::Cookie cookie;
    const std::optional<PageDrawing> drawing =
        draw_preview_page(document, request, prepared, cookie);
    // The preview draws from the input document, while the comparison is made with the rendered
    // output of the same page.
    ASSERT_TRUE(drawing);
    const std::optional<fz_rect> written =
        seal_pixels(test::render_page(ctx, output, i), kWholePage);
    ASSERT_EQ(drawing->seal.has_value(), written.has_value());
    ASSERT_EQ(drawing->keyword.has_value(), written.has_value());
    if (!written) {
      continue;
    }
    // Preview coordinates are divided by the zoom to return to page points. Those equal pixels of
    // the one-to-one render.
    const double zoom = drawing->zoom;
    const SealBox& shown = *drawing->seal;
    expect_near(
        {float((shown.x + shown.width / 2.0) / zoom), float((shown.y + shown.height / 2.0) / zoom)},
        centre(*written), "the seal");
    const SealBox& outline = *drawing->keyword;
    // The outline marks the keyword itself, so its centre plus the offsets must land on the seal's
    // centre in the output.
    EXPECT_NEAR((outline.x + outline.width / 2.0) / zoom + kXOffset, centre(*written).x, 2);
    EXPECT_NEAR((outline.y + outline.height / 2.0) / zoom + kYOffset, centre(*written).y, 2);
  }

  // With the seal moved off the text, the outline shows half blended into the page's colour.
  DrawRequest aside;
  aside.canvas_width = 900;
  aside.canvas_height = 1000;
  aside.settings = settings;
  // Moving the seal 200 points down takes it off the keyword, so the outline's top edge is drawn
  // over bare page.
  aside.settings.stamp_y_offset = 200;
  aside.seal = seal;
  mupdf::Cookie cookie;
  const std::optional<PageDrawing> drawing = draw_preview_page(document, aside, prepared, cookie);
  ASSERT_TRUE(drawing && drawing->keyword);
  const SealBox& outline = *drawing->keyword;
  // Samples the outline's top edge at its horizontal middle.
  const std::uint8_t* edge = drawing->image.pixel(outline.x + outline.width / 2, outline.y);
  EXPECT_EQ((test::Rgb{edge[0], edge[1], edge[2]}), (test::Rgb{127, 178, 178}));
}

// The contract run: strips at the right edge of every page, and on the last page the whole seal
// on the signature block.
TEST_F(KeywordPlacement, TheSeamsWholeSealLandsOnTheKeywordWhileTheStripsStayAtTheEdge) {
  // A three-page seam run with a 150-point seal and no offsets. The whole seal goes only on the
  // last page, searched for "乙方（盖章）", so the "甲方（盖章）" run there ({0, 0}) does not count.
  settings.stamp_mode = "cross_page";
  settings.seam_whole_seal = "last_page";
  settings.stamp_size = 150;
  settings.stamp_x_offset = 0;
  settings.stamp_y_offset = 0;
  settings.anchor_text = "乙方（盖章）";
  const PageCase last{"Last",
                      {{U"甲方（盖章）", 100, 500, 0, 0}, {U"乙方（盖章）：", 120, 250, 0, 6}}};
  write({{"First", {{U"合同条款", 100, 700, 0, 0}}}, {"Middle", {}}, last});

  stamp();

  // Strips: 50 points wide, 10 from the right edge, halfway down.
  const fz_irect strip{535, 346, 585, 496};
  for (int i = 0; i < 3; ++i) {
    // Strips are searched only right of x 500, so the whole seal on the last page, which lies
    // further left, cannot widen the box.
    const std::optional<fz_rect> strip_box =
        seal_pixels(test::render_page(ctx, output, i), {500, 0, 595, 842});
    ASSERT_TRUE(strip_box.has_value()) << "page " << i + 1;
    EXPECT_NEAR(strip_box->x0, strip.x0, 2) << "page " << i + 1;
    EXPECT_NEAR(strip_box->x1, strip.x1, 2) << "page " << i + 1;
    EXPECT_NEAR(strip_box->y0, strip.y0, 2) << "page " << i + 1;
    EXPECT_NEAR(strip_box->y1, strip.y1, 2) << "page " << i + 1;
  }
  const std::optional<fz_rect> keyword = keyword_in_pdf_space(ctx, last);
  const fz_point wanted = displayed_point(ctx, input, 2, centre(*keyword));
  // The whole seal is searched left of x 500, apart from the strip. A width of 150 shows it landed
  // unclipped.
  const std::optional<fz_rect> whole =
      seal_pixels(test::render_page(ctx, output, 2), {0, 0, 500, 842});
  ASSERT_TRUE(whole.has_value());
  EXPECT_NEAR(whole->x1 - whole->x0, 150, 2);
  expect_near(centre(*whole), wanted, "the whole seal");
}

}  // namespace
}  // namespace vardelle
