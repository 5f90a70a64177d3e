/*
 * Tests the sample seal and how its lettering font is found. draw_sample_seal must give the same
 * 200 x 200 RGBA picture every time: a red ring with centred red lettering on a transparent
 * canvas. choose_lettering takes the font find_seal_font returns and a flag asking for Chinese,
 * and gives the text together with the font to draw it in. Font tests fill in their own
 * SealFontSearch and a separate mupdf context, so they depend on installed fonts only through
 * DejaVu Sans Bold and skip without it; ScopedEnvironment lets the folder test set and then
 * restore the variables the default search reads.
 */
#include "panels/sample_seal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// A fixed Linux path; tests that need this font skip when it is absent, as on Windows.
const fs::path kLatinOnlyFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Requires exact, fully opaque red, so it is used only at points well inside the ring's band, not
// on its smoothed edges.
bool is_opaque_red(const std::uint8_t* p) {
  return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255;
}

// Red pixels at least half covered in the square [x0, x1) x [y0, y1).
int red_ink(const Raster& seal, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = seal.pixel(x, y);
      // An alpha of 128 or more of 255 is the "at least half covered" rule; the colour must still
      // be exact red.
      count += p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] >= 128;
    }
  }
  return count;
}

// An empty font gives an empty name, which differs from any family a test expects.
std::string family(const mupdf::Context& ctx, const mupdf::Font& font) {
  return font ? fz_font_name(ctx.get(), font.get()) : "";
}

// The box spans [10, 190) on each axis, so an 8-pixel ring covers 10 to 17 and 182 to 189: points
// 11, 17 and 188 lie on it, 30 lies inside it.
TEST(SampleSeal, IsARedRingInsideItsBoxWithTransparentCorners) {
  const Raster seal = draw_sample_seal();

  ASSERT_EQ(seal.width, 200);
  ASSERT_EQ(seal.height, 200);
  for (const auto& [x, y] : {std::pair{0, 0}, {199, 0}, {0, 199}, {199, 199}}) {
    const std::uint8_t* p = seal.pixel(x, y);
    EXPECT_EQ((std::array{p[0], p[1], p[2], p[3]}),
              (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (x < 10 || y < 10 || x >= 190 || y >= 190) {
        ASSERT_EQ(seal.pixel(x, y)[3], 0) << x << "," << y;
      }
    }
  }
  // The ring is 8 pixels wide from the box inwards, at all four sides.
  for (const auto& [x, y] : {std::pair{11, 100}, {17, 100}, {188, 100}, {100, 11}, {100, 188}}) {
    EXPECT_TRUE(is_opaque_red(seal.pixel(x, y))) << x << "," << y;
  }
  EXPECT_EQ(seal.pixel(30, 100)[3], 0);
  // Lettering inside the ring, about centred: the ink's middle lies near the canvas's.
  ASSERT_GT(red_ink(seal, 30, 60, 170, 140), 400);
  EXPECT_NEAR(red_ink(seal, 30, 60, 100, 140), red_ink(seal, 100, 60, 170, 140), 250);
}

TEST(SampleSeal, DrawsTheSameEveryTime) {
  // Raster equality compares every pixel, so any difference between two drawings fails.
  EXPECT_TRUE(draw_sample_seal() == draw_sample_seal());
}

// A font without Chinese glyphs (DejaVu Sans Bold, taken first on Debian) hands the lettering to
// the built-in Chinese font; without that fallback the seal reads "SAMPLE".
TEST(SealLettering, ChineseFallsBackToTheBuiltInFontThenToSample) {
  if (!fs::exists(kLatinOnlyFont)) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }
  const mupdf::Context ctx = mupdf::Context::independent();
  SealFontSearch search;
  search.files = {kLatinOnlyFont};

  // With DejaVu lacking Chinese glyphs, asking for Chinese keeps the Chinese text but switches to
  // another font; asking for Latin keeps DejaVu and gives "SAMPLE".
  const auto chinese = choose_lettering(ctx.get(), find_seal_font(ctx.get(), search), true);
  const auto latin = choose_lettering(ctx.get(), find_seal_font(ctx.get(), search), false);

  ASSERT_TRUE(chinese.has_value());
  EXPECT_EQ(chinese->text, U"示例印章");
  EXPECT_NE(family(ctx, chinese->font), "DejaVu Sans Bold");
  ASSERT_TRUE(latin.has_value());
  EXPECT_EQ(latin->text, U"SAMPLE");
  EXPECT_EQ(family(ctx, latin->font), "DejaVu Sans Bold");
}

TEST(SealLettering, TheSealReadsInChineseWhateverFontsAreInstalled) {
  // Only bare names are set, and both the lettering and the drawn seal are checked with this same
  // search, including its default chinese_fallback flag.
  SealFontSearch nothing_installed;
  nothing_installed.bare_names = {"arial.ttf", "simsun.ttc"};
  const mupdf::Context ctx = mupdf::Context::independent();

  const auto lettering = choose_lettering(ctx.get(), find_seal_font(ctx.get(), nothing_installed),
                                          nothing_installed.chinese_fallback);

  ASSERT_TRUE(lettering.has_value());
  EXPECT_EQ(lettering->text, U"示例印章");
  const Raster seal = draw_sample_seal(nothing_installed);
  // More than 400 red pixels in the centre show lettering was still drawn.
  EXPECT_GT(red_ink(seal, 30, 60, 170, 140), 400);
}

TEST(SealFont, MissingAndUnreadableFilesArePassedOver) {
  if (!fs::exists(kLatinOnlyFont)) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }
  test::TempDir temp;
  // A missing file, a file holding text and a folder all come before the real font, and the search
  // must pass all three over and return the fourth.
  std::ofstream(temp / "broken.ttf") << "not a font";
  SealFontSearch search;
  search.files = {temp / "missing.ttf", temp / "broken.ttf", temp.path(), kLatinOnlyFont};
  const mupdf::Context ctx = mupdf::Context::independent();

  const mupdf::Font font = find_seal_font(ctx.get(), search);

  EXPECT_EQ(family(ctx, font), "DejaVu Sans Bold");
  // Confirms the face that loaded is the bold one, not only a font of that family.
  EXPECT_TRUE(fz_font_is_bold(ctx.get(), font.get()));
}

TEST(SealFont, BareNamesAreFoundInTheFontFoldersInAnyLetterCase) {
  if (!fs::exists(kLatinOnlyFont)) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }
  test::TempDir temp;
  // The copy lies two folders down and is named in other letter case, and an absent folder is
  // listed first; finding it shows that folders are searched below their top level, that names
  // match in any case and that a missing folder is passed over.
  fs::create_directories(temp / "truetype" / "msttcore");
  fs::copy_file(kLatinOnlyFont, temp / "truetype" / "msttcore" / "Arial.TTF");
  SealFontSearch search;
  search.bare_names = {"arial.ttf", "simsun.ttc"};
  search.font_folders = {temp / "absent", temp.path()};
  const mupdf::Context ctx = mupdf::Context::independent();

  EXPECT_EQ(family(ctx, find_seal_font(ctx.get(), search)), "DejaVu Sans Bold");
}

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
 public:
  // Records each variable's old value, nullopt when unset, before setting the new one.
  explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  // Unset variables are put back as "", which set() turns into removal.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      set(name, value.value_or(""));
    }
  }

 private:
  // An empty value removes the variable.
  static void set(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // An empty value removes the variable here as well.
    _putenv_s(name.c_str(), value.c_str());
#else
    // Overwrites any existing value (third argument 1).
    value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
#endif
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// On Linux XDG_DATA_HOME is removed, so the folders are ~/.local/share/fonts, then ~/.fonts, then
// "fonts" under each XDG_DATA_DIRS entry, with the empty entry between "::" skipped: four folders
// in all; the non-ASCII home name tests text_path's conversion.
TEST(SealFont, TheSystemsFontFoldersComeFromItsEnvironment) {
#ifdef _WIN32
  const ScopedEnvironment environment(
      {{"WINDIR", "C:\\Windows"}, {"LOCALAPPDATA", "C:\\Users\\张三\\AppData\\Local"}});
  const std::vector<fs::path> expected = {
      text_path("C:\\Windows\\Fonts"),
      text_path("C:\\Users\\张三\\AppData\\Local\\Microsoft\\Windows\\Fonts")};
#else
  const ScopedEnvironment environment(
      {{"HOME", "/home/张三"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", "/opt/share::/usr/share"}});
  const std::vector<fs::path> expected = {text_path("/home/张三/.local/share/fonts"),
                                          text_path("/home/张三/.fonts"), "/opt/share/fonts",
                                          "/usr/share/fonts"};
#endif
  EXPECT_EQ(default_seal_font_search().font_folders, expected);
}

TEST(SealFont, WithNothingFoundTheBuiltInSansSerifIsUsed) {
  // The bare name is searched only in the default folders, and the test expects a built-in font
  // either way.
  SealFontSearch search;
  search.bare_names = {"arial.ttf"};
  const mupdf::Context ctx = mupdf::Context::independent();

  const mupdf::Font font = find_seal_font(ctx.get(), search);

  ASSERT_TRUE(font);
  // Glyph 0 is the font's missing-glyph slot, so a nonzero index means the font can draw 'S'.
  EXPECT_NE(fz_encode_character(ctx.get(), font.get(), 'S'), 0);
}

}  // namespace
}  // namespace vardelle
