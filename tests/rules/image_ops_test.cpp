/*
 * Checks the raster operations on small hand-built images: Lanczos resizing, rotation with nearest
 * or bilinear sampling, fading, cropping, and pasting an RGBA overlay onto a padded RGB buffer.
 * Inputs come from filled and from_pixels, and results are read back as pixel lists through
 * pixels_of. Most suites are tables of cases, and each case's name becomes part of its test name.
 * Expected values are either invariants that hold at any size, such as a solid colour staying
 * solid, or exact numbers worked out by hand. Refusals are checked by expecting Error.
 */
#include "rules/image_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rasters.h"
#include "rules/error.h"

namespace vardelle {
namespace {

using testing_rasters::at;
using testing_rasters::filled;
using testing_rasters::pixels_of;
using testing_rasters::Rgba;

// A raster from a row-major list of pixels.
Raster from_pixels(int width, int height, const std::vector<Rgba>& pixels) {
  // Entry i lands at column i % width and row i / width, so with width 2 the entry at i = 3 goes
  // to (1, 1); pixels must hold at least width * height entries.
  Raster image(width, height);
  for (int i = 0; i < width * height; ++i) {
    std::copy(pixels[i].begin(), pixels[i].end(), image.pixel(i % width, i / width));
  }
  return image;
}

// One resize to try on a solid colour: the source size and the size asked for.
struct SolidResizeCase {
  std::string name;
  int in_width, in_height, out_width, out_height;
};

class ResizeSolid : public testing::TestWithParam<SolidResizeCase> {};

// The weights of every output pixel sum to one, so a solid colour comes out unchanged at any
// size, and the size asked for is the size given whatever the proportions.
TEST_P(ResizeSolid, KeepsColourAndTakesRequestedSize) {
  const SolidResizeCase& c = GetParam();
  const Rgba colour{200, 30, 90, 180};
  Raster out = resize_lanczos(filled(c.in_width, c.in_height, colour), c.out_width, c.out_height);
  ASSERT_EQ(out.width, c.out_width);
  ASSERT_EQ(out.height, c.out_height);
  // ASSERT_EQ ends the test at the first differing pixel, so a bad resize reports one failure
  // rather than thousands.
  for (const Rgba& p : pixels_of(out)) {
    ASSERT_EQ(p, colour);
  }
}

// The last argument turns each case's name into the test name, so names must be unique and use
// only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeSolid,
    testing::Values(SolidResizeCase{"WideStretchedToSquare", 300, 200, 150, 150},
                    SolidResizeCase{"SquareShrunk", 200, 200, 150, 150},
                    SolidResizeCase{"SquareGrown", 10, 10, 150, 150},
                    SolidResizeCase{"StrongShrink", 640, 480, 7, 5},
                    // Large enough to be shared out by bands of rows over the cores.
                    SolidResizeCase{"LargeSourceInBands", 2400, 1800, 151, 149},
                    SolidResizeCase{"OnePixelGrown", 1, 1, 3, 2},
                    SolidResizeCase{"ToOnePixel", 9, 4, 1, 1},
                    SolidResizeCase{"SameSize", 6, 4, 6, 4}),
    [](const testing::TestParamInfo<SolidResizeCase>& info) { return info.param.name; });

// in and expected are row-major, with in_width * in_height and out_width * out_height entries.
struct ResizeCase {
  std::string name;
  int in_width, in_height;
  std::vector<Rgba> in;
  int out_width, out_height;
  std::vector<Rgba> expected;
};

class ResizeByHand : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeByHand, MatchesHandComputedPixels) {
  const ResizeCase& c = GetParam();
  // The transparent cases show colour weighted by alpha: red 255 at alpha 254 beside a clear pixel
  // keeps red 255 and gets alpha 254 * 0.5 = 127, so the clear pixel's colour never enters. The
  // centre-weighted cases give 255 * 0.3816 ≈ 97 and 255 * (2 * 0.3092) ≈ 158, and a source with
  // no alpha anywhere comes out as 0, 0, 0, 0.
  Raster out =
      resize_lanczos(from_pixels(c.in_width, c.in_height, c.in), c.out_width, c.out_height);
  EXPECT_EQ(pixels_of(out), c.expected);
}

// Halving two pixels weighs both by lanczos(0.25): the mean. A third of three pixels weighs
// them 0.3092, 0.3816, 0.3092 (lanczos(1/3) = 0.8103 against 1 in the middle).
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeByHand,
    testing::Values(ResizeCase{"TwoGreysAverage",
                               2,
                               1,
                               {{0, 0, 0, 255}, {254, 254, 254, 255}},
                               1,
                               1,
                               {{127, 127, 127, 255}}},
                    ResizeCase{"TransparentBlackDoesNotDarken",
                               2,
                               1,
                               {{255, 0, 0, 254}, {0, 0, 0, 0}},
                               1,
                               1,
                               {{255, 0, 0, 127}}},
                    ResizeCase{"TransparentWhiteDoesNotLighten",
                               2,
                               1,
                               {{255, 0, 0, 254}, {255, 255, 255, 0}},
                               1,
                               1,
                               {{255, 0, 0, 127}}},
                    ResizeCase{"ThreeToOneCentreWeighted",
                               3,
                               1,
                               {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}},
                               1,
                               1,
                               {{97, 97, 97, 255}}},
                    ResizeCase{"ThreeToOneVertically",
                               1,
                               3,
                               {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
                               1,
                               1,
                               {{158, 158, 158, 255}}},
                    ResizeCase{"AllTransparentIsClear",
                               2,
                               2,
                               {{9, 9, 9, 0}, {90, 0, 0, 0}, {0, 90, 0, 0}, {0, 0, 90, 0}},
                               1,
                               1,
                               {{0, 0, 0, 0}}}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

TEST(ResizeLanczos, RingingAtSharpEdgeIsClipped) {
  // Lanczos rings beside a hard edge, below 0 on the dark side and above 255 on the light
  // side; clipped values stay near their side, wrapped ones would jump to the other.
  Raster edge = from_pixels(
      4, 1, {{0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
  // Going from 4 to 16 is a factor of 4; outputs 6 to 9 straddle the edge and take in-between
  // values, so only the six outer pixels on each side are held to a bound.
  std::vector<Rgba> pixels = pixels_of(resize_lanczos(edge, 16, 1));
  for (int i = 0; i < 6; ++i) {
    EXPECT_LT(pixels[i][0], 40) << "at " << i;
  }
  for (int i = 10; i < 16; ++i) {
    EXPECT_GT(pixels[i][0], 215) << "at " << i;
  }
}

// Sizes for which resize_lanczos is expected to throw rather than return an image.
struct ResizeErrorCase {
  std::string name;
  int in_width, in_height, out_width, out_height;
};

class ResizeRefuses : public testing::TestWithParam<ResizeErrorCase> {};

TEST_P(ResizeRefuses, ThrowsError) {
  const ResizeErrorCase& c = GetParam();
  // The fill colour plays no part; only the sizes decide the outcome.
  Raster in = filled(c.in_width, c.in_height, {1, 2, 3, 4});
  EXPECT_THROW(resize_lanczos(in, c.out_width, c.out_height), Error);
}

// 8193 × 8193 is 67,125,249 pixels. HugeSides has sides whose product does not fit an int and
// still expects Error.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeRefuses,
    testing::Values(ResizeErrorCase{"ZeroWidth", 4, 4, 0, 4},
                    ResizeErrorCase{"NegativeHeight", 4, 4, 4, -1},
                    ResizeErrorCase{"EmptySource", 0, 0, 4, 4},
                    ResizeErrorCase{"OverPixelLimit", 4, 4, 8193, 8193},
                    ResizeErrorCase{"HugeSides", 4, 4, 2147483647, 2147483647}),
    [](const testing::TestParamInfo<ResizeErrorCase>& info) { return info.param.name; });

// degrees counts counter-clockwise when positive; width and height are the rotated image's size.
struct RotateCase {
  std::string name;
  double degrees;
  int width, height;
  std::vector<int> ids;  // red channel of the result, row by row (0 where uncovered)
};

class RotateOblong : public testing::TestWithParam<RotateCase> {};

// The source is 2 x 3 with red values 1 2 / 3 4 / 5 6. Quarter turns move every pixel onto a
// pixel, so the result is known exactly, however the pixels are sampled.
TEST_P(RotateOblong, MovesEveryPixel) {
  const RotateCase& c = GetParam();
  std::vector<Rgba> in;
  // Reds 1 to 6 in row-major order, all opaque, so each output pixel's red tells which source
  // pixel it came from.
  for (std::uint8_t id = 1; id <= 6; ++id) {
    in.push_back({id, 0, 0, 255});
  }
  for (const Sampling sampling : {Sampling::kNearest, Sampling::kBilinear}) {
    Raster out = rotate(from_pixels(2, 3, in), c.degrees, sampling);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    std::vector<int> ids;
    for (const Rgba& p : pixels_of(out)) {
      ids.push_back(p[0]);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

// At 90 the 2 × 3 source becomes 3 × 2 with its right column, 2 4 6, as the top row. At -90 the
// left column is read upwards, 5 3 1. 270 matches -90 and 450 matches 90, so angles wrap at a full
// turn.
INSTANTIATE_TEST_SUITE_P(
    Table, RotateOblong,
    testing::Values(RotateCase{"Zero", 0, 2, 3, {1, 2, 3, 4, 5, 6}},
                    RotateCase{"QuarterCounterClockwise", 90, 3, 2, {2, 4, 6, 1, 3, 5}},
                    RotateCase{"QuarterClockwise", -90, 3, 2, {5, 3, 1, 6, 4, 2}},
                    RotateCase{"ThreeQuarters", 270, 3, 2, {5, 3, 1, 6, 4, 2}},
                    RotateCase{"Half", 180, 2, 3, {6, 5, 4, 3, 2, 1}},
                    RotateCase{"HalfClockwise", -180, 2, 3, {6, 5, 4, 3, 2, 1}},
                    RotateCase{"FullTurn", 360, 2, 3, {1, 2, 3, 4, 5, 6}},
                    RotateCase{"QuarterPlusFullTurn", 450, 3, 2, {2, 4, 6, 1, 3, 5}}),
    [](const testing::TestParamInfo<RotateCase>& info) { return info.param.name; });

TEST(RotateNearest, TurnedSquareKeepsItsArea) {
  // Nearest-neighbour sampling neither drops nor doubles the seal: the covered area of a
  // turned solid square stays its own area, give or take the pixels along its edges.
  Raster out = rotate(filled(150, 150, {10, 20, 30, 255}), 30, Sampling::kNearest);
  int covered = 0;
  for (const Rgba& p : pixels_of(out)) {
    // Each pixel is either the square's exact colour or fully transparent black, so nearest
    // sampling gives no partial alpha.
    if (p[3] != 0) {
      EXPECT_EQ(p, (Rgba{10, 20, 30, 255}));
      ++covered;
    } else {
      EXPECT_EQ(p, (Rgba{0, 0, 0, 0}));
    }
  }
  // The tolerance of 4 × 150 = 600 is about one pixel along each of the four 150-pixel sides, out
  // of 22,500.
  EXPECT_NEAR(covered, 150 * 150, 4 * 150);
}

TEST(RotateBilinear, TurnedSquareFadesAtItsEdgeInItsOwnColour) {
  // The edge is partly covered pixels, never darkened by the transparent canvas beyond it, and
  // the coverage adds up to the square's area.
  Raster out = rotate(filled(150, 150, {10, 20, 30, 255}), 30, Sampling::kBilinear);
  // Summing alpha / 255 counts a half-covered pixel as half a pixel, so the total is comparable
  // with the area of 22,500.
  double coverage = 0;
  int partial = 0;
  for (const Rgba& p : pixels_of(out)) {
    if (p[3] != 0) {
      // Whatever its alpha, a covered pixel keeps the RGB 10, 20, 30 exactly; only the alpha falls
      // off toward the edge.
      EXPECT_EQ((Rgba{p[0], p[1], p[2], 255}), (Rgba{10, 20, 30, 255}));
    }
    partial += p[3] != 0 && p[3] != 255;
    coverage += p[3] / 255.0;
  }
  EXPECT_NEAR(coverage, 150 * 150, 150);
  // Partial means alpha strictly between 0 and 255. More than 450 such pixels is over three times
  // one side's length, enough for soft pixels along the whole outline.
  EXPECT_GT(partial, 3 * 150) << "a smooth edge all round";
}

TEST(RotateNearest, RefusesAngleThatIsNotANumber) {
  // A NaN angle is refused with Error instead of producing an image.
  EXPECT_THROW(rotate(filled(2, 2, {1, 1, 1, 1}), std::nan(""), Sampling::kNearest), Error);
}

struct FadeCase {
  std::string name;
  std::uint8_t alpha;
  double opacity;
  std::uint8_t expected;
};

class Fade : public testing::TestWithParam<FadeCase> {};

TEST_P(Fade, TruncatesAlphaAndKeepsColour) {
  const FadeCase& c = GetParam();
  // Colour 12, 34, 56 has to come through untouched; only alpha changes.
  Raster image = filled(3, 2, {12, 34, 56, c.alpha});
  fade(image, c.opacity);
  for (const Rgba& p : pixels_of(image)) {
    ASSERT_EQ(p, (Rgba{12, 34, 56, c.expected}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fade,
    testing::Values(FadeCase{"HalfOfOpaque", 255, 0.5, 127}, FadeCase{"HalfOf200", 200, 0.5, 100},
                    FadeCase{"HalfOfOne", 1, 0.5, 0}, FadeCase{"NinetyNinePercent", 255, 0.99, 252},
                    FadeCase{"HundredPercent", 255, 1.0, 255},
                    FadeCase{"HundredPercentOfPartial", 77, 1.0, 77},
                    FadeCase{"AboveHundredPercent", 77, 1.5, 77},
                    FadeCase{"ZeroPercent", 255, 0.0, 0},
                    FadeCase{"NegativeClampedToZero", 255, -0.5, 0}),
    [](const testing::TestParamInfo<FadeCase>& info) { return info.param.name; });

// x1 and y1 lie one past the last column and row kept.
struct CropCase {
  std::string name;
  int x0, y0, x1, y1;
  int width, height;
  int first_id;  // red value of the result's top-left pixel (red = 10 * y + x)
};

class Crop : public testing::TestWithParam<CropCase> {};

TEST_P(Crop, ClipsToTheImage) {
  const CropCase& c = GetParam();
  Raster image(5, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Only red is set, to 10 * y + x, so each pixel's red names its place: (3, 2) holds 23.
      image.pixel(x, y)[0] = static_cast<std::uint8_t>(10 * y + x);
    }
  }
  Raster out = crop(image, c.x0, c.y0, c.x1, c.y1);
  ASSERT_EQ(out.width, c.width);
  ASSERT_EQ(out.height, c.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      EXPECT_EQ(out.pixel(x, y)[0], c.first_id + 10 * y + x);
    }
  }
}

// Inside, (1, 1) to (3, 4) gives 2 × 3 starting at red 11. Bounds beyond the 5 × 4 image are
// clipped, so (-2, -1) to (9, 2) gives 5 × 2 from red 0. When x1 is not past x0, or x0 lies right
// of the image, the width is 0 but the height still comes from the y bounds.
INSTANTIATE_TEST_SUITE_P(Table, Crop,
                         testing::Values(CropCase{"Inside", 1, 1, 3, 4, 2, 3, 11},
                                         CropCase{"Whole", 0, 0, 5, 4, 5, 4, 0},
                                         CropCase{"ClippedAtEdges", -2, -1, 9, 2, 5, 2, 0},
                                         CropCase{"ReversedIsEmpty", 3, 0, 1, 4, 0, 4, 0},
                                         CropCase{"OutsideIsEmpty", 6, 0, 9, 4, 0, 4, 0}),
                         [](const testing::TestParamInfo<CropCase>& info) {
                           return info.param.name;
                         });

// alpha is the overlay's alpha on every pixel; x and y place the overlay's top-left pixel in the 3
// × 3 page image.
struct PasteCase {
  std::string name;
  std::uint8_t alpha;
  int x, y;
  std::vector<int> reds;  // red channel of the 3 x 3 page image after the paste, row by row
};

class PasteThroughAlpha : public testing::TestWithParam<PasteCase> {};

// A 2 x 2 overlay of red 200 is pasted onto a 3 x 3 image of red 100 whose rows carry two
// bytes of padding that must stay untouched.
TEST_P(PasteThroughAlpha, BlendsAndClips) {
  const PasteCase& c = GetParam();
  // Three RGB pixels make 9 bytes per row, plus 2 bytes of padding, for a stride of 11;
  // paste_through_alpha is given the stride separately from the width.
  const int stride = 3 * 3 + 2;
  // Every byte starts at 7, so green, blue and the padding read 7 until something writes them.
  std::vector<std::uint8_t> rgb(stride * 3, 7);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      rgb[y * stride + x * 3] = 100;
    }
  }
  // The overlay's green and blue are also 7, so blending leaves those bytes at 7 and only red
  // varies. At (-1, -1) only the overlay's bottom-right pixel lands, on (0, 0). At (2, 2) only its
  // top-left lands, on (2, 2). At x = 2147483647 its right edge lies beyond the int range, and
  // nothing is expected to change.
  paste_through_alpha(rgb.data(), 3, 3, stride, filled(2, 2, {200, 7, 7, c.alpha}), c.x, c.y);
  std::vector<int> reds;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      reds.push_back(rgb[y * stride + x * 3]);
      EXPECT_EQ(rgb[y * stride + x * 3 + 1], 7);
    }
    // Bytes 9 and 10 of each row are the padding.
    EXPECT_EQ(rgb[y * stride + 9], 7);
    EXPECT_EQ(rgb[y * stride + 10], 7);
  }
  EXPECT_EQ(reds, c.reds);
}

// Half-covered: (200 * 128 + 100 * 127 + 127) / 255 = 150.
INSTANTIATE_TEST_SUITE_P(
    Table, PasteThroughAlpha,
    testing::Values(
        PasteCase{"OpaqueReplaces", 255, 0, 0, {200, 200, 100, 200, 200, 100, 100, 100, 100}},
        PasteCase{"ClearKeeps", 0, 0, 0, {100, 100, 100, 100, 100, 100, 100, 100, 100}},
        PasteCase{"HalfBlends", 128, 1, 1, {100, 100, 100, 100, 150, 150, 100, 150, 150}},
        PasteCase{"ClippedTopLeft", 255, -1, -1, {200, 100, 100, 100, 100, 100, 100, 100, 100}},
        PasteCase{"ClippedBottomRight", 255, 2, 2, {100, 100, 100, 100, 100, 100, 100, 100, 200}},
        PasteCase{"FarOutside", 255, 2147483647, 0, {100, 100, 100, 100, 100, 100, 100, 100, 100}}),
    [](const testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
