#include "rules/background_removal.h"

#include <gtest/gtest.h>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "panels/seal_file.h"
#include "rules/error.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

// A generated photo of a seal pressed on paper, 300 x 300: off-white paper lit unevenly, with
// grain, and a red ring and bar of ink multiplied onto it, saved as a JPEG of quality 75.
struct Photo {
  Raster image;
  // What each pixel is, known from the drawing: ink at its core, paper clear of the ink, or
  // the edge between.
  enum Kind { kPaper, kEdge, kInk };
  std::vector<Kind> kinds;
};

// How far (x, y) lies inside the ink: positive within it, negative outside, in pixels.
double inside_ink(int x, int y) {
  const double r = std::hypot(x - 150.0, y - 150.0);
  const double ring = 14 - std::abs(r - 110);  // a ring 28 pixels wide
  const double bar = std::min(18 - std::abs(y - 150.0), 70 - std::abs(x - 150.0));
  return std::max(ring, bar);
}

Photo seal_photo(bool with_ink = true) {
  Photo photo{Raster(300, 300), std::vector<Photo::Kind>(300 * 300)};
  std::srand(7);
  std::vector<unsigned char> rgb(300 * 300 * 3);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      const double light = 1.0 - 0.12 * x / 300.0 - 0.08 * y / 300.0;
      const double paper[3] = {242 * light, 236 * light, 220 * light};
      const double depth = with_ink ? inside_ink(x, y) : -10;
      const double cover = std::clamp(depth + 0.5, 0.0, 1.0);
      const double ink[3] = {200, 30, 35};
      for (int c = 0; c < 3; ++c) {
        const double seen = paper[c] * (1 - cover + cover * ink[c] / 255) + std::rand() % 7 - 3;
        rgb[std::size_t((y * 300 + x) * 3 + c)] =
            static_cast<unsigned char>(std::clamp(seen, 0.0, 255.0));
      }
      photo.kinds[std::size_t(y * 300 + x)] = depth >= 3    ? Photo::kInk
                                              : depth <= -3 ? Photo::kPaper
                                                            : Photo::kEdge;
    }
  }
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = 300;
  jpeg.image_height = 300;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 75, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = &rgb[std::size_t(jpeg.next_scanline) * 300 * 3];
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  photo.image = decode_seal_image({out, size});
  std::free(out);
  return photo;
}

int luminance(const std::uint8_t* p) {
  return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

TEST(BackgroundRemoval, TakesThePaperAwayAndKeepsTheInkWithoutAPaleRing) {
  const Photo photo = seal_photo();

  const Raster seal = remove_background(photo.image);

  int paper = 0, clear_paper = 0, ink = 0, solid_ink = 0;
  long long core_light = 0, edge_light = 0, edge_weight = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      const std::uint8_t* p = seal.pixel(x, y);
      switch (photo.kinds[std::size_t(y * 300 + x)]) {
        case Photo::kPaper:
          ++paper;
          clear_paper += p[3] <= 10;
          break;
        case Photo::kInk:
          ++ink;
          solid_ink += p[3] >= 200;
          core_light += luminance(p);
          break;
        case Photo::kEdge:
          // Drawn over black, a pale ring would show as bright edge pixels.
          edge_light += luminance(p) * p[3];
          edge_weight += p[3];
          break;
      }
    }
  }
  EXPECT_GE(clear_paper * 100, paper * 99) << clear_paper << " of " << paper;
  EXPECT_GE(solid_ink * 100, ink * 95) << solid_ink << " of " << ink;
  ASSERT_GT(edge_weight, 0);
  EXPECT_LE(edge_light / edge_weight, core_light / ink + 25)
      << "the edge is no paler than the ink's core";
}

TEST(BackgroundRemoval, ASealWithoutPaperPassesUnchangedAndCanBeRecolouredAndCropped) {
  const Raster clean = test::test_seal();
  EXPECT_TRUE(remove_background(clean) == clean);

  const Raster red = remove_background(seal_photo().image, {40, true, true});
  EXPECT_LT(red.width, 300);
  EXPECT_GT(red.width, 240);
  for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
    if (red.rgba[i + 3] > 0) {
      ASSERT_EQ(red.rgba[i], 220);
      ASSERT_EQ(red.rgba[i + 1], 30);
    }
  }
}

TEST(BackgroundRemoval, AnImageWithoutInkIsRefused) {
  Raster white(40, 40);
  std::fill(white.rgba.begin(), white.rgba.end(), 255);
  const Raster cases[] = {white, Raster(40, 40), seal_photo(false).image};
  for (const Raster& image : cases) {
    try {
      remove_background(image);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "no seal found in the image: it holds paper only, or nothing");
    }
  }
}

}  // namespace
}  // namespace vardelle
