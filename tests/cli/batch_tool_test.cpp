// Runs the built vardelle-batch as a process on generated PDFs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cli/tool_run.h"
#include "panels/sample_seal.h"
#include "rules/paths.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"
#include "support/process.h"
#include "support/seal_photo.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;
using test::ToolResult;
using namespace std::chrono_literals;
using test::kPageColour;
using test::near;
using test::Rgb;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each test runs the built tool in its own temporary folder, with its own home folder and a MuPDF
// context used to build inputs and render outputs.
class BatchTool : public ::testing::Test {
 protected:
  BatchTool() { fs::create_directories(home_); }

  // The tool started in the test's folder with its own home folder (no user configuration).
  test::ProcessOptions options() const { return test::tool_options(dir_.path(), home_); }

  ToolResult run(const std::vector<std::string>& args) { return test::run_tool(args, options()); }

  // Creates parent folders first, so nested input folders can be made in one call.
  fs::path make_pdf(const fs::path& path, int pages) {
    fs::create_directories(path.parent_path());
    test::PdfBuilder builder(ctx_);
    for (int i = 0; i < pages; ++i) {
      builder.add_page();
    }
    builder.save(path);
    return path;
  }

  static void write_test_seal(const fs::path& path) {
    const std::vector<std::uint8_t> png = encode_png(test::test_seal());
    test::write_file(path, std::string(png.begin(), png.end()));
  }

  // Renders the zero-based page and reads the pixel at (x, y); at zoom 1 a pixel is one point.
  Rgb pixel(const fs::path& pdf, int page, int x, int y) {
    return test::render_page(ctx_, pdf, page).at(x, y);
  }

  mupdf::Context ctx_;
  test::TempDir dir_;
  fs::path home_ = dir_ / "home";
};

// The seal's box in the page modes: size S at the bottom-right corner, 50 points in from each
// edge of an A4 page rendered at zoom 1.
constexpr int kCornerX(int size) {
  // For size 150 the box starts at x = 595 - 50 - 150 = 395 and ends at 545.
  return 595 - 50 - size;
}
constexpr int kCornerY(int size) {
  // Rows are counted from the top of the rendered page: for size 150 the box starts at y = 642 and
  // ends at 792, 50 points above the bottom edge.
  return 842 - 50 - size;
}

TEST_F(BatchTool, StampsTheFolderPdfsWithTheSampleSeal) {
  const fs::path a = make_pdf(dir_ / "in" / "a.pdf", 1);
  make_pdf(dir_ / "in" / "B.PDF", 2);
  make_pdf(dir_ / "in" / "sub" / "c.pdf", 1);
  test::write_file(dir_ / "in" / "notes.txt", "not a pdf");

  // A file named again after its folder is stamped once.
  const ToolResult result = run({"--output", "out", "--jobs", "1", "in", "./in/a.pdf"});

  ASSERT_EQ(result.status, 0) << result.err;
  const fs::path out = dir_ / "out";
  EXPECT_TRUE(fs::exists(out / "stamped_a.pdf"));
  EXPECT_TRUE(fs::exists(out / "stamped_B.PDF"));
  // Subfolders are not searched, so sub/c.pdf is not stamped. B.PDF is picked up despite its
  // upper-case extension, and notes.txt is skipped.
  EXPECT_FALSE(fs::exists(out / "stamped_c.pdf"));
  EXPECT_THAT(result.out, StartsWith(fmt::format("[Output Dir] {}\n[Output Dir] Directory created\n"
                                                 "[Output Dir] Write permission OK\n",
                                                 out.string())));
  EXPECT_THAT(result.out, HasSubstr(fmt::format("\n[Process] {0}\n  Input: {0}\n  Output: {1}\n",
                                                a.string(), (out / "stamped_a.pdf").string())));
  // Two files succeed: a.pdf, named both through its folder and on its own, is counted once.
  EXPECT_THAT(result.out, EndsWith("\n处理完成！\n成功: 2 个文件\n失败: 0 个文件\n"));

  // The sample seal's red ring crosses the middle of the seal box's left side (150 points, the
  // default size); the page around it is untouched.
  const fs::path stamped = out / "stamped_a.pdf";
  // The point (405, 717) lies 10 points inside the box's left edge and halfway down it, where the
  // red ring should be.
  EXPECT_TRUE(near(pixel(stamped, 0, kCornerX(150) + 10, kCornerY(150) + 75), test::kRed));
  // The point (400, 647), near the box's top-left corner, lies outside the round seal and keeps
  // the page colour.
  EXPECT_TRUE(near(pixel(stamped, 0, kCornerX(150) + 5, kCornerY(150) + 5), kPageColour));
  // No pixel outside the box {395, 642, 545, 792} may differ from the unstamped input.
  EXPECT_EQ(
      test::differences_outside(test::render_page(ctx_, stamped, 0), test::render_page(ctx_, a, 0),
                                {kCornerX(150), kCornerY(150), 545, 792}),
      0);
}

// Chinese names on the command line, in the folder and in the file names; without --output the
// outputs go to the desktop folder of the user's home.
TEST_F(BatchTool, StampsAChineseNamedFolderIntoTheDesktopFolder) {
  // text_path builds a path from UTF-8 text, so Chinese names work on every platform.
  const fs::path folder = dir_ / text_path("合同 二〇二六");
  make_pdf(folder / text_path("报价单.pdf"), 2);
  make_pdf(folder / "a.pdf", 1);

  const ToolResult result = run({"--mode", "all_pages", "--jobs", "1", "合同 二〇二六"});

  ASSERT_EQ(result.status, 0) << result.err;
  // With no --output, the outputs go under the Desktop of the home folder given by tool_options.
  const fs::path out = home_ / "Desktop" / text_path("盖章PDF");
  EXPECT_THAT(result.out, StartsWith("[Output Dir] " + utf8_text(out) + "\n"));
  EXPECT_THAT(result.out, HasSubstr("[Process] " + utf8_text(folder / text_path("报价单.pdf"))));
  const fs::path stamped = out / text_path("stamped_报价单.pdf");
  for (int page = 0; page < 2; ++page) {
    // In all_pages mode both pages of the Chinese-named file carry the seal.
    EXPECT_TRUE(near(pixel(stamped, page, kCornerX(150) + 10, kCornerY(150) + 75), test::kRed));
  }
  EXPECT_TRUE(fs::exists(out / "stamped_a.pdf"));
  EXPECT_THAT(result.out, EndsWith("成功: 2 个文件\n失败: 0 个文件\n"));
}

TEST_F(BatchTool, StampsEveryPageWithAGivenSealOnSeveralJobs) {
  std::vector<fs::path> inputs;
  for (int i = 0; i < 6; ++i) {
    inputs.push_back(make_pdf(dir_ / "in" / fmt::format("doc{}.pdf", i), 3));
  }
  write_test_seal(dir_ / "seal.png");

  const ToolResult result = run({"--seal", "seal.png", "--mode", "all_pages", "--size", "100",
                                 "--jobs", "2", "--output", "out", "in"});

  ASSERT_EQ(result.status, 0) << result.err;
  for (int i = 0; i < 6; ++i) {
    const fs::path stamped = dir_ / "out" / fmt::format("stamped_doc{}.pdf", i);
    for (int page = 0; page < 3; ++page) {
      // The test seal scaled to 100 points: blue block top-left, red above, green below and
      // a clear window in the middle.
      EXPECT_TRUE(near(pixel(stamped, page, kCornerX(100) + 5, kCornerY(100) + 5), test::kBlue));
      EXPECT_TRUE(near(pixel(stamped, page, kCornerX(100) + 80, kCornerY(100) + 20), test::kRed));
      EXPECT_TRUE(near(pixel(stamped, page, kCornerX(100) + 20, kCornerY(100) + 80), test::kGreen));
      EXPECT_TRUE(near(pixel(stamped, page, kCornerX(100) + 50, kCornerY(100) + 50), kPageColour));
    }
  }
  // Each file's lines stay together although two files were stamped at once.
  std::string current;
  // Each "[stamp_pdf] Processing: " line must name the file of the most recent "[Process] " line;
  // 10 and 24 are the lengths of those prefixes.
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[Process] ")) {
      current = line.substr(10);
    } else if (line.starts_with("[stamp_pdf] Processing: ")) {
      EXPECT_EQ(line.substr(24), current);
    }
  }
  EXPECT_THAT(result.out, EndsWith("成功: 6 个文件\n失败: 0 个文件\n"));
}

TEST_F(BatchTool, AFailedFileIsReportedAndTheOthersAreStamped) {
  make_pdf(dir_ / "a.pdf", 1);
  test::write_file(dir_ / "b.pdf", "just some text");
  make_pdf(dir_ / "c.pdf", 1);

  const ToolResult result = run({"--output", "out", "a.pdf", "b.pdf", "c.pdf"});

  // One failed file makes the exit status 1, while the other files are still written.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stamped_a.pdf"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stamped_c.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "stamped_b.pdf"));
  EXPECT_THAT(result.out, HasSubstr("\n\n[Error] b.pdf: Cannot open PDF: "));
  EXPECT_THAT(result.out, HasSubstr("\n处理完成！\n成功: 2 个文件\n失败: 1 个文件\n\n失败原因：\n"
                                    "• b.pdf: Cannot open PDF: "));
  // Standard error names the failed file by its full path.
  EXPECT_THAT(result.err, HasSubstr("Failure while stamping " + (dir_ / "b.pdf").string()));
}

// File names are the user's to choose: one with line breaks, a terminal's escape sequence or a
// right-to-left override reads spelled out, and cannot forge the summary's lines. (Windows allows
// none of these characters in a name.)
TEST_F(BatchTool, AFileNameCannotForgeLinesOrReachTheTerminalRaw) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names hold no control characters";
#else
  // This name holds line breaks, a forged summary and an escape sequence that clears the screen.
  const std::string forged = "a\n处理完成！\n成功: 3 个文件\n失败: 0 个文件\x1b[2J.pdf";
  // This name holds a right-to-left override followed by a carriage return and a line feed.
  const std::string reversed = "b\u202e\r\nfdp.pdf";
  make_pdf(dir_ / "in" / text_path(forged), 1);
  test::write_file(dir_ / "in" / text_path(reversed), "just some text");

  const ToolResult result = run({"--output", "out", "--jobs", "1", "in"});

  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(fs::exists(dir_ / "out" / text_path("stamped_" + forged)));
  const std::string shown_forged = "a\\n处理完成！\\n成功: 3 个文件\\n失败: 0 个文件\\x1b[2J.pdf";
  const std::string shown_reversed = "b\\u202e\\r\\nfdp.pdf";
  EXPECT_THAT(result.out, HasSubstr(fmt::format("\n[Process] {}\n",
                                                (dir_ / "in").string() + "/" + shown_forged)));
  EXPECT_THAT(result.out, HasSubstr("\n\n[Error] " + shown_reversed + ": Cannot open PDF: "));
  EXPECT_THAT(result.out,
              HasSubstr("\n处理完成！\n成功: 1 个文件\n失败: 1 个文件\n\n失败原因：\n• " +
                        shown_reversed + ": Cannot open PDF: "));
  // The summary's lines are the run's own, once; no name wrote one.
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    lines.push_back(line);
  }
  // The summary's heading appears exactly once, and the counts forged in the file name never
  // appear as lines of their own.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "处理完成！"), 1);
  EXPECT_THAT(lines, Not(Contains("成功: 3 个文件")));
  EXPECT_THAT(lines, Not(Contains("失败: 0 个文件")));
  // Neither output stream contains a raw escape character, carriage return or right-to-left
  // override.
  for (const std::string& text : {result.out, result.err}) {
    EXPECT_EQ(text.find_first_of("\x1b\r"), std::string::npos);
    EXPECT_EQ(text.find("\u202e"), std::string::npos);
  }
#endif
}

TEST_F(BatchTool, SettingsComeFromTheConfigurationFileAndOptionsOverrideThem) {
  make_pdf(dir_ / "a.pdf", 2);
  write_test_seal(dir_ / "seal.png");
  test::write_file(
      dir_ / "settings.json",
      R"({"stamp_size": 100, "stamp_mode": "all_pages", "output_dir": "from-config"})");

  // The command line's last_page overrides the file's all_pages, while the size of 100 and the
  // output folder come from the file. The relative output folder is resolved against the working
  // folder.
  const ToolResult result =
      run({"--config", "settings.json", "--mode", "last_page", "--seal", "seal.png", "a.pdf"});

  ASSERT_EQ(result.status, 0) << result.err;
  const fs::path stamped = dir_ / "from-config" / "stamped_a.pdf";
  // Page 0 stays unstamped, and page 1 shows the test seal's blue corner at size 100.
  EXPECT_TRUE(near(pixel(stamped, 0, kCornerX(100) + 5, kCornerY(100) + 5), kPageColour));
  EXPECT_TRUE(near(pixel(stamped, 1, kCornerX(100) + 5, kCornerY(100) + 5), test::kBlue));
  EXPECT_THAT(result.out, HasSubstr("[stamp_pdf] Settings: mode=last_page, size=100,"));
}

// "--pages=" is an empty page list: it takes nothing of what follows it.
TEST_F(BatchTool, AnOptionGivenAnEmptyValueTakesNothingElse) {
  make_pdf(dir_ / "a.pdf", 2);
  // "--pages=" gives an empty page list, and "--output" after it is still read as an option of its
  // own.
  const ToolResult result = run({"--mode", "custom_pages", "--pages=", "--output", "out", "a.pdf"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stamped_a.pdf"));
}

// Ctrl-C while a file is being written ends the tool at once with status 130, leaving only
// whole outputs.
TEST_F(BatchTool, CtrlCEndsTheRunLeavingOnlyWholeOutputs) {
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    // Each file has 6000 pages, so writing lasts long enough to be interrupted partway through.
    make_pdf(dir_ / name, 6000);
  }
  test::Process tool(VARDELLE_BATCH_PATH,
                     {"--mode", "all_pages", "--output", "out", "a.pdf", "b.pdf", "c.pdf"},
                     options());
  ASSERT_TRUE(tool.started());
  // Waits up to 60 seconds for the tool's standard output, which goes to stdout.txt in the test
  // folder, to show that a save has begun.
  ASSERT_TRUE(test::wait_for_text(dir_ / "stdout.txt", "Saving to", 60s))
      << "no file was being written";
  tool.interrupt();

  // 130 is 128 plus 2, the number of the interrupt signal.
  EXPECT_EQ(tool.wait(), 130);
  // A file removed while another thread still wrote it is gone once the system has closed the
  // ended program's handles, which Wine does a moment after the program's end.
  const auto only_outputs = [&] {
    return std::all_of(fs::directory_iterator(dir_ / "out"), fs::directory_iterator(),
                       [](const fs::directory_entry& entry) {
                         return entry.path().filename().string().starts_with("stamped_");
                       });
  };
  // Polls up to 50 times at 100 ms intervals, 5 seconds in all, for partial files to disappear.
  for (int wait = 0; wait < 50 && !only_outputs(); ++wait) {
    std::this_thread::sleep_for(100ms);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "out")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("stamped_")) << "left behind: " << name;
    // Every output that remains must hold all 6000 pages, so a half-written file would fail here.
    EXPECT_EQ(test::read_facts(ctx_, entry.path()).pages, 6000) << name;
  }
}

TEST_F(BatchTool, UsageAndSetUpErrorsExitWithTwo) {
  make_pdf(dir_ / "a.pdf", 1);
  test::write_file(dir_ / "file.txt", "a file, not a folder");
  test::write_file(dir_ / "broken.png", "not an image");
  test::write_file(dir_ / "bad.json", R"({"stamp_size": 200,)");
  Raster white(20, 20);
  // An image that is entirely white, in which no seal can be found.
  std::fill(white.rgba.begin(), white.rgba.end(), 255);
  const std::vector<std::uint8_t> white_png = encode_png(white);
  test::write_file(dir_ / "white.png", std::string(white_png.begin(), white_png.end()));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus", "a.pdf"}, "--bogus"},
      {{}, "INPUT"},
      {{"--opacity", "5", "a.pdf"}, "--opacity"},
      {{"--mode", "every_page", "a.pdf"}, "--mode"},
      {{"missing.pdf"}, "no such file or folder: missing.pdf"},
      {{"--seal", "missing.png", "a.pdf"}, "seal file not found: missing.png"},
      {{"--seal", "broken.png", "a.pdf"}, "cannot read seal image broken.png"},
      {{"--output", "file.txt", "a.pdf"}, "output folder not writable: "},
      {{"--output", "file.txt/sub", "a.pdf"}, "cannot create output folder: "},
      {{"--config", "none.json", "a.pdf"}, "configuration file not found: none.json"},
      {{"--config", "bad.json", "a.pdf"}, "cannot read the configuration file: "},
      {{"--jobs", "0", "a.pdf"}, "--jobs: a whole number of at least 1 is needed, not 0"},
      // Page lists are refused with the words the window shows under their entries.
      {{"--mode", "cross_page", "--also", "1，3", "a.pdf"},
       "--also 1，3: 无法识别: 1，3（请用英文逗号）"},
      {{"--mode", "cross_page", "--seam-pages", "0", "a.pdf"}, "--seam-pages 0: "},
      {{"--seal", "white.png", "--seal-clean", "a.pdf"},
       "cannot take the background from the seal image: no seal found in the image"},
      {{"--seal-clean=0", "a.pdf"}, "--seal-clean"},
      {{"--quality", "ultra", "a.pdf"}, "--quality"},
      {{"--mode", "last_page", "--also", "first_page", "a.pdf"},
       "--also and --seam-pages go with the seam stamp: --mode cross_page"},
      {{"--anchor", "盖章处", "--anchor-missing", "hide", "a.pdf"}, "--anchor-missing"},
      {{"--anchor", " \u3000", "a.pdf"}, "--anchor needs a text to look for"},
      {{"--anchor=", "a.pdf"}, "--anchor needs a text to look for"},
      {{"--anchor-missing", "skip", "a.pdf"},
       "--anchor-missing goes with a keyword: --anchor TEXT"},
  };
  for (const auto& c : cases) {
    const ToolResult result = run(c.args);
    // Every usage or set-up error exits with 2 and names its cause on standard error.
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // Even with a file given as the output folder, nothing is written beneath it.
  EXPECT_FALSE(fs::exists(dir_ / "file.txt" / "stamped_a.pdf"));
}

TEST_F(BatchTool, TheSeamWithTheWholeSealOnTheLastPageGivesOneOutputCarryingBoth) {
  make_pdf(dir_ / "in" / "contract.pdf", 3);

  const ToolResult result = run({"--mode", "cross_page", "--also", "last_page", "--seam-pages",
                                 "1-2", "--output", "out", "in"});

  EXPECT_EQ(result.status, 0) << result.err;
  // "--seam-pages 1-2" puts the seam on pages 1 and 2, and "--also last_page" puts the whole seal
  // on page 3 of the 3-page file.
  EXPECT_THAT(result.out, HasSubstr("[stamp_pdf] Seam pages: 1, 2\n"));
  EXPECT_THAT(result.out, HasSubstr("[stamp_pdf] Whole seal beside the seam on pages: 3\n"));
  EXPECT_THAT(result.out, HasSubstr("处理完成！\n成功: 1 个文件\n失败: 0 个文件\n"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stamped_contract.pdf"));
}

// A bare --seal-clean takes the default tolerance and never the argument after it.
TEST_F(BatchTool, SealCleanTakesThePaperFromAPhotoOfTheSeal) {
  make_pdf(dir_ / "a.pdf", 1);
  const std::vector<unsigned char> photo = test::seal_photo().jpeg;
  test::write_file(dir_ / "photo.jpg", std::string(photo.begin(), photo.end()));
  // The bare form stands right before "--output" and must not take that as its tolerance.
  for (const char* clean : {"--seal-clean", "--seal-clean=40"}) {
    SCOPED_TRACE(clean);
    const ToolResult result = run({"--seal", "photo.jpg", clean, "--output", "out", "a.pdf"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Inside the seal's box, clear of its ink: the page shows where the paper was.
    const test::Render page = test::render_page(ctx_, dir_ / "out" / "stamped_a.pdf", 0);
    // The point (400, 647) lies 5 points inside the top-left corner of the box at the default size
    // 150; the photo's paper there must not cover the page.
    EXPECT_TRUE(test::near(page.at(400, 647), test::kPageColour));
    // Removing the output lets the second form be checked from a fresh start.
    fs::remove_all(dir_ / "out");
  }
}

TEST_F(BatchTool, HighQualityEmbedsTheSealAsFineAsItsSourceAllows) {
  make_pdf(dir_ / "a.pdf", 1);
  const ToolResult result = run({"--quality", "high", "--output", "out", "a.pdf"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The sample seal is drawn 200 pixels wide: finer than one pixel per point, short of 300 ppi.
  const test::PdfFacts facts = test::read_facts(ctx_, dir_ / "out" / "stamped_a.pdf");
  // Both images the output holds keep the seal's own width. At 300 ppi the 150-point box would
  // need 625 pixels, but the seal is embedded no larger than its source.
  EXPECT_EQ(facts.image_widths, std::vector<int>({kSampleSealSide, kSampleSealSide}));
}

TEST_F(BatchTool, QuietPrintsOnlyTheSummary) {
  make_pdf(dir_ / "a.pdf", 1);

  const ToolResult result = run({"--quiet", "--output", "out", "a.pdf"});

  EXPECT_EQ(result.status, 0);
  // Standard output is exactly the summary, with none of the per-file lines.
  EXPECT_EQ(result.out, "处理完成！\n成功: 1 个文件\n失败: 0 个文件\n");
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stamped_a.pdf"));
}

TEST_F(BatchTool, HelpAndVersion) {
  const ToolResult help = run({"--help"});
  const ToolResult version = run({"--version"});

  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--jobs"));
  EXPECT_THAT(help.out, HasSubstr("--anchor-missing"));
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("vardelle-batch "));
}

TEST_F(BatchTool, TheSummaryCountsTheFilesStampedFromARepairedReading) {
  make_pdf(dir_ / "in" / "sound.pdf", 1);
  const std::string good = test::read_file(make_pdf(dir_ / "in" / "damaged.pdf", 1));
  // A cross-reference table nowhere near where the file says: MuPDF repairs it on opening.
  test::write_file(dir_ / "in" / "damaged.pdf",
                   good.substr(0, good.rfind("startxref")) + "startxref\n99999\n%%EOF\n");

  const ToolResult result = run({"--output", "out", "--jobs", "2", "in"});

  ASSERT_EQ(result.status, 0) << result.err;
  // MuPDF's warnings and the note on the damaged file go to standard output; the run still exits 0
  // and standard error stays empty.
  EXPECT_THAT(result.out, HasSubstr("[stamp_pdf] MuPDF warning: "));
  EXPECT_THAT(result.out,
              HasSubstr("[stamp_pdf] Damaged file: repaired on opening; check the output\n"));
  EXPECT_THAT(
      result.out,
      EndsWith("失败: 0 个文件\n修复: 1 个文件（输入已损坏，盖章前经过修复，请检查输出）\n"));
  EXPECT_EQ(result.err, "");
}

TEST_F(BatchTool, FilesSavedWithoutTheSealOnEveryChosenPageAreWarnedOfAndCounted) {
  make_pdf(dir_ / "in" / "a.pdf", 2);
  make_pdf(dir_ / "in" / "b.pdf", 5);
  {
    test::PdfBuilder builder(ctx_);
    for (int i = 0; i < 5; ++i) {
      pdf_obj* page = builder.add_page();
      if (i == 3) {
        // Page index 3 is the fourth page, the one the report names as left unstamped.
        test::make_unsealable(builder, page);
      }
    }
    builder.save(dir_ / "in" / "c.pdf", test::compressed_writing());
  }

  const ToolResult result =
      run({"--output", "out", "--mode", "custom_pages", "--pages", "3-4", "in"});

  ASSERT_EQ(result.status, 0) << result.err;
  // The warnings go to standard error, and neither case counts as a failure, so the exit status is
  // 0.
  EXPECT_EQ(result.err,
            "警告: a.pdf 未盖章: 页码没有选中本文件的任何一页（共 2 页）\n"
            "警告: c.pdf 部分页面未盖章: 第 4 页（共 5 页）\n");
  EXPECT_THAT(result.out, EndsWith("失败: 0 个文件\n未盖章: 1 个文件（没有可盖章的页面）\n"
                                   "部分页面未盖章: 1 个文件\n"));
}

TEST_F(BatchTool, TheSealGoesOnTheKeywordAndFilesWithoutItAreCounted) {
  make_pdf(dir_ / "in" / "a.pdf", 2);

  // The keyword is written in full-width letters.
  const ToolResult found =
      run({"--output", "out", "--mode", "all_pages", "--anchor", "ＶＡＲＤＥＬＬＥ", "in"});

  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_THAT(found.out, HasSubstr("[stamp_pdf] Page 2: keyword at ("));
  EXPECT_THAT(found.out, EndsWith("失败: 0 个文件\n"));

  const ToolResult missing = run({"--output", "out", "--mode", "all_pages", "--anchor", "盖章处",
                                  "--anchor-missing", "skip", "in"});

  ASSERT_EQ(missing.status, 0) << missing.err;
  EXPECT_THAT(missing.out, HasSubstr("[stamp_pdf] keyword not found on page 1\n"));
  EXPECT_THAT(missing.out, HasSubstr("[stamp_pdf] keyword not found on page 2\n"));
  // A file without the keyword gets two warnings: one for having no stamped page and one for the
  // missing keyword.
  EXPECT_EQ(missing.err, "警告: a.pdf 未盖章: 页面上找不到关键字\n警告: a.pdf 找不到关键字\n");
  EXPECT_THAT(missing.out, EndsWith("失败: 0 个文件\n未盖章: 1 个文件（没有可盖章的页面）\n"
                                    "找不到关键字: 1 个文件\n"));
}

}  // namespace
}  // namespace vardelle
