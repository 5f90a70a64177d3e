/*
 * Tests remove_background on a generated seal photo whose per-pixel kind (paper, ink or edge) is
 * known in advance, decoding it the way a chosen seal file is decoded. The first test checks that
 * paper becomes transparent, ink stays opaque and edges are no paler than the ink. The second
 * checks that a seal without paper passes through unchanged, and that options recolour and crop
 * the result. The third checks that images without ink throw Error.
 */
#include "rules/background_removal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "panels/seal_file.h"
#include "rules/error.h"
#include "support/pdf_test_support.h"
#include "support/seal_photo.h"

namespace vardelle {
namespace {

// The generated photo, decoded as a chosen seal file is.
struct Photo {
  Raster image;
  std::vector<test::SealPhoto::Kind> kinds;
};

Photo seal_photo(bool with_ink = true) {
  test::SealPhoto photo = test::seal_photo(with_ink);
  return {decode_seal_image(photo.jpeg), std::move(photo.kinds)};
}

// Integer luma using weights 299/587/114 over 1000; opaque white (255,255,255) gives 255.
int luminance(const std::uint8_t* p) {
  return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

TEST(BackgroundRemoval, TakesThePaperAwayAndKeepsTheInkWithoutAPaleRing) {
  const Photo photo = seal_photo();

  const Raster seal = remove_background(photo.image);

  int paper = 0, clear_paper = 0, ink = 0, solid_ink = 0;
  long long core_light = 0, edge_light = 0, edge_weight = 0;
  // The loops assume a 300 by 300 photo, with kinds stored row by row at y*300+x.
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 300; ++x) {
      const std::uint8_t* p = seal.pixel(x, y);
      switch (photo.kinds[std::size_t(y * 300 + x)]) {
        case test::SealPhoto::kPaper:
          ++paper;
          clear_paper += p[3] <= 10;
          break;
        case test::SealPhoto::kInk:
          ++ink;
          solid_ink += p[3] >= 200;
          core_light += luminance(p);
          break;
        case test::SealPhoto::kEdge:
          // Drawn over black, a pale ring would show as bright edge pixels.
          edge_light += luminance(p) * p[3];
          // Edge brightness is weighted by alpha, so nearly transparent edge pixels barely count.
          edge_weight += p[3];
          break;
      }
    }
  }
  RecordProperty("paper_clear", std::to_string(clear_paper) + " of " + std::to_string(paper));
  RecordProperty("ink_solid", std::to_string(solid_ink) + " of " + std::to_string(ink));
  // Integer form of "at least 99%": with 1000 paper pixels, 990 must have alpha ≤ 10.
  EXPECT_GE(clear_paper * 100, paper * 99) << clear_paper << " of " << paper;
  EXPECT_GE(solid_ink * 100, ink * 95) << solid_ink << " of " << ink;
  // Guards the divisions by edge_weight below.
  ASSERT_GT(edge_weight, 0);
  RecordProperty("edge_luminance", std::to_string(edge_light / edge_weight));
  RecordProperty("core_luminance", std::to_string(core_light / ink));
  EXPECT_LE(edge_light / edge_weight, core_light / ink + 25)
      << "the edge is no paler than the ink's core";
}

TEST(BackgroundRemoval, ASealWithoutPaperPassesUnchangedAndCanBeRecolouredAndCropped) {
  const Raster clean = test::test_seal();
  EXPECT_TRUE(remove_background(clean) == clean);

  // These options must crop the width to between 240 and 300 and paint every visible pixel red
  // 220, green 30.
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
  // The cases are opaque white, a freshly constructed raster and the photo drawn without ink.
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
