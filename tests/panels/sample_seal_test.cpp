#include "panels/sample_seal.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "rules/error.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

const fs::path kLatinOnlyFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("vardelle-seal-" + test_name())) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  fs::path path_;
};

bool is_seal_red(const std::uint8_t* p) {
  return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

// Opaque red pixels in the square [x0, x1) x [y0, y1).
int red_ink(const Raster& seal, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      count += is_seal_red(seal.pixel(x, y)) && seal.pixel(x, y)[3] == 255;
    }
  }
  return count;
}

bool glyphs_all_present(const SealLettering& lettering) {
  return !lettering.font.glyphIndexesForString(lettering.text).contains(0);
}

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
      if (x < 10 || y < 10 || x > 190 || y > 190) {
        ASSERT_EQ(seal.pixel(x, y)[3], 0) << x << "," << y;
      }
    }
  }
  // The ring is 8 pixels wide from the box inwards, at all four sides.
  for (const auto& [x, y] : {std::pair{13, 100}, {186, 100}, {100, 13}, {100, 186}}) {
    EXPECT_TRUE(is_seal_red(seal.pixel(x, y)) && seal.pixel(x, y)[3] == 255) << x << "," << y;
  }
  EXPECT_EQ(seal.pixel(30, 100)[3], 0);
  // Lettering inside the ring.
  EXPECT_GT(red_ink(seal, 30, 60, 170, 140), 400);
}

TEST(SampleSeal, ReadsInChineseWhenTheFontTakenHasNoChineseGlyphs) {
  const QRawFont latin(QString::fromStdString(kLatinOnlyFont.string()), kSampleSealFontPixels);
  if (!latin.isValid() || QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty()) {
    GTEST_SKIP() << "needs DejaVu Sans Bold and an installed Chinese font";
  }
  ASSERT_FALSE(latin.supportsCharacter(U'示'));

  const auto lettering = choose_lettering(latin, default_seal_font_search().fallback_families);

  ASSERT_TRUE(lettering.has_value());
  EXPECT_EQ(lettering->text, QStringLiteral("示例印章"));
  EXPECT_TRUE(glyphs_all_present(*lettering));
}

TEST(SampleSeal, FallsBackToSampleWhenNoFontHasTheChinese) {
  const QRawFont latin(QString::fromStdString(kLatinOnlyFont.string()), kSampleSealFontPixels);
  if (!latin.isValid()) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }

  const auto lettering = choose_lettering(latin, {});

  ASSERT_TRUE(lettering.has_value());
  EXPECT_EQ(lettering->text, QStringLiteral("SAMPLE"));
  EXPECT_TRUE(glyphs_all_present(*lettering));
}

TEST(SampleSeal, DefaultSearchLettersTheSealWithRealGlyphs) {
  const SealFontSearch search = default_seal_font_search();

  const auto lettering = choose_lettering(find_seal_font(search), search.fallback_families);

  ASSERT_TRUE(lettering.has_value());
  EXPECT_TRUE(glyphs_all_present(*lettering));
  if (!search.fallback_families.isEmpty()) {
    EXPECT_EQ(lettering->text, QStringLiteral("示例印章"));
  }
}

TEST(SealFont, MissingAndUnreadableFilesArePassedOver) {
  TempFolder temp;
  const fs::path not_a_font = temp.path() / "broken.ttf";
  std::ofstream(not_a_font) << "not a font";
  SealFontSearch search;
  search.files = {temp.path() / "missing.ttf", not_a_font, kLatinOnlyFont};

  const QRawFont font = find_seal_font(search);

  if (!fs::exists(kLatinOnlyFont)) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }
  EXPECT_EQ(font.familyName(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(font.weight(), QFont::Bold);
}

TEST(SealFont, BareNamesAreFoundInTheFontFolders) {
  if (!fs::exists(kLatinOnlyFont)) {
    GTEST_SKIP() << "needs DejaVu Sans Bold";
  }
  TempFolder temp;
  fs::create_directories(temp.path() / "truetype" / "msttcore");
  fs::copy_file(kLatinOnlyFont, temp.path() / "truetype" / "msttcore" / "Arial.TTF");
  SealFontSearch search;
  search.bare_names = {"arial.ttf", "simsun.ttc"};
  search.font_folders = {temp.path() / "absent", temp.path()};

  EXPECT_EQ(find_seal_font(search).familyName(), QStringLiteral("DejaVu Sans"));
}

TEST(SealFont, WithNothingFoundTheDefaultFontIsUsed) {
  SealFontSearch search;
  search.bare_names = {"arial.ttf"};

  const QRawFont font = find_seal_font(search);

  EXPECT_TRUE(font.isValid());
  EXPECT_EQ(font.pixelSize(), kSampleSealFontPixels);
}

TEST(SealImageFile, KeepsStraightAlphaAndMakesOpaqueImagesOpaque) {
  TempFolder temp;
  QImage translucent(3, 2, QImage::Format_RGBA8888);
  translucent.fill(QColor(10, 20, 30, 40));
  ASSERT_TRUE(translucent.save(QString::fromStdString((temp.path() / "seal.png").string())));
  QImage gray(4, 4, QImage::Format_Grayscale8);
  gray.fill(QColor(90, 90, 90));
  ASSERT_TRUE(gray.save(QString::fromStdString((temp.path() / "gray.jpg").string())));

  const Raster png = load_seal_image(temp.path() / "seal.png");
  const Raster jpeg = load_seal_image(temp.path() / "gray.jpg");

  ASSERT_EQ(png.width, 3);
  ASSERT_EQ(png.height, 2);
  const std::uint8_t* p = png.pixel(2, 1);
  EXPECT_EQ((std::array{p[0], p[1], p[2], p[3]}), (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
  ASSERT_EQ(jpeg.width, 4);
  for (int i = 3; i < 4 * 4 * 4; i += 4) {
    EXPECT_EQ(jpeg.rgba[i], 255);
  }
}

TEST(SealImageFile, ATextFileFailsWithTheDecodersMessage) {
  TempFolder temp;
  std::ofstream(temp.path() / "seal.png") << "not an image";

  try {
    load_seal_image(temp.path() / "seal.png");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

// The tool decodes PNG seals without Qt; the pixels must be those Qt gives, whatever the PNG's
// colour type and depth.
TEST(SealImageFile, PngDecodedWithoutQtMatchesQtForEveryKindOfPng) {
  TempFolder temp;
  QImage rgba(7, 5, QImage::Format_RGBA8888);
  for (int y = 0; y < rgba.height(); ++y) {
    for (int x = 0; x < rgba.width(); ++x) {
      rgba.setPixelColor(x, y, QColor(37 * x % 256, 53 * y % 256, 200 - 9 * x, 20 + 45 * y));
    }
  }
  QImage indexed(5, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 90, 0, 128), qRgba(0, 0, 0, 0)});
  for (int y = 0; y < indexed.height(); ++y) {
    for (int x = 0; x < indexed.width(); ++x) {
      indexed.setPixel(x, y, (x + y) % 3);
    }
  }
  const struct {
    const char* name;
    QImage image;
  } cases[] = {
      {"rgba8", rgba},
      {"rgb8", rgba.convertToFormat(QImage::Format_RGB888)},
      {"rgba16", rgba.convertToFormat(QImage::Format_RGBA64)},
      {"gray8", rgba.convertToFormat(QImage::Format_Grayscale8)},
      {"gray16", rgba.convertToFormat(QImage::Format_Grayscale16)},
      {"palette", indexed},
  };
  for (const auto& c : cases) {
    const fs::path file = temp.path() / (std::string(c.name) + ".png");
    ASSERT_TRUE(c.image.save(QString::fromStdString(file.string()), "PNG")) << c.name;

    const std::optional<Raster> without_qt = load_png_seal(file);

    ASSERT_TRUE(without_qt.has_value()) << c.name;
    const Raster with_qt = load_seal_image(file);
    EXPECT_EQ(without_qt->width, with_qt.width) << c.name;
    EXPECT_EQ(without_qt->height, with_qt.height) << c.name;
    EXPECT_TRUE(without_qt->rgba == with_qt.rgba) << c.name;
  }
}

// Anything else is left to Qt, which decodes it or gives its own message.
TEST(SealImageFile, OnlyPngDataThatDecodesIsDecodedWithoutQt) {
  TempFolder temp;
  QImage image(4, 4, QImage::Format_RGB888);
  image.fill(QColor(90, 20, 20));
  ASSERT_TRUE(image.save(QString::fromStdString((temp.path() / "seal.jpg").string())));
  ASSERT_TRUE(image.save(QString::fromStdString((temp.path() / "whole.png").string())));
  std::string png;
  std::getline(std::ifstream(temp.path() / "whole.png", std::ios::binary), png, '\0');
  std::ofstream(temp.path() / "truncated.png", std::ios::binary) << png.substr(0, png.size() / 2);
  std::ofstream(temp.path() / "text.png") << "not an image";

  EXPECT_FALSE(load_png_seal(temp.path() / "seal.jpg"));
  EXPECT_FALSE(load_png_seal(temp.path() / "truncated.png"));
  EXPECT_FALSE(load_png_seal(temp.path() / "text.png"));
  EXPECT_FALSE(load_png_seal(temp.path() / "missing.png"));
  EXPECT_TRUE(load_png_seal(temp.path() / "whole.png"));
}

}  // namespace
}  // namespace vardelle
