/*
 * Tests prepare_stamp, which makes a square stamp of a given side from a seal image, turned by an
 * angle in degrees and faded by an opacity from 0 to 1. The size table fixes the canvas side for
 * each turn; other tests check where the turned seal lands and how its alpha changes, that the
 * input raster is left unchanged, and which sides are refused with an Error.
 */
#include <gtest/gtest.h>

#include <string>

#include "rasters.h"
#include "rules/error.h"
#include "rules/image_ops.h"
#include "rules/placement.h"

namespace vardelle {
namespace {

using testing_rasters::at;
using testing_rasters::filled;
using testing_rasters::Rgba;

// Opaque and with three different channels, so a pixel that is moved or faded shows up in the
// comparisons.
constexpr Rgba kRed{220, 20, 30, 255};
constexpr Rgba kClear{0, 0, 0, 0};

struct SizeCase {
  std::string name;
  int source_width, source_height;
  int side;
  double rotation;
  int expected_side;
};

class PrepareStampSize : public testing::TestWithParam<SizeCase> {};

// The source's aspect plays no part; a turn that is not a multiple of 90 degrees grows the side to
// just above side·(|cos θ|+|sin θ|), for example 204.9 to 206 at 30 degrees and 212.1 to 214 at
// 45.
TEST_P(PrepareStampSize, SquareGrownByTheTurn) {
  const SizeCase& c = GetParam();
  Raster stamp =
      prepare_stamp(filled(c.source_width, c.source_height, kRed), c.side, c.rotation, 1.0);
  EXPECT_EQ(stamp.width, c.expected_side);
  EXPECT_EQ(stamp.height, c.expected_side);
}

INSTANTIATE_TEST_SUITE_P(Table, PrepareStampSize,
                         testing::Values(SizeCase{"Upright", 40, 40, 150, 0, 150},
                                         SizeCase{"WideSealStretched", 300, 200, 150, 0, 150},
                                         SizeCase{"TallSealSqueezed", 200, 300, 150, 0, 150},
                                         SizeCase{"OneDegree", 40, 40, 150, 1, 154},
                                         SizeCase{"ThirtyDegrees", 40, 40, 150, 30, 206},
                                         SizeCase{"FortyFive", 40, 40, 150, 45, 214},
                                         SizeCase{"MinusFortyFive", 40, 40, 150, -45, 214},
                                         SizeCase{"Quarter", 40, 40, 150, 90, 150},
                                         SizeCase{"MinusQuarter", 40, 40, 150, -90, 150},
                                         SizeCase{"Half", 40, 40, 150, 180, 150},
                                         SizeCase{"MinusHalf", 40, 40, 150, -180, 150},
                                         SizeCase{"OnePixelSide", 40, 40, 1, 0, 1},
                                         SizeCase{"OnePixelSideTurned", 40, 40, 1, 45, 3}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return info.param.name;
                         });

TEST(PrepareStamp, TurnedCanvasCornersAreClear) {
  Raster stamp = prepare_stamp(filled(60, 60, kRed), 150, 45, 1.0);
  // At 45 degrees the turned 150 square spans 212.1 pixels on a 214 canvas; last is 213, and last
  // / 2, 106, is the centre.
  ASSERT_EQ(stamp.width, 214);
  const int last = stamp.width - 1;
  EXPECT_EQ(at(stamp, 0, 0), kClear);
  EXPECT_EQ(at(stamp, last, 0), kClear);
  EXPECT_EQ(at(stamp, 0, last), kClear);
  EXPECT_EQ(at(stamp, last, last), kClear);
  EXPECT_EQ(at(stamp, last / 2, last / 2), kRed);
  // The corner of the turned square touches the canvas edge halfway along it.
  EXPECT_EQ(at(stamp, last / 2, 1), kRed);
  EXPECT_EQ(at(stamp, 1, last / 2), kRed);
}

TEST(PrepareStamp, FadesTheTurnedSeal) {
  Raster stamp = prepare_stamp(filled(60, 60, kRed), 150, 45, 0.5);
  EXPECT_EQ(at(stamp, 0, 0), kClear);
  // Alpha 255 at opacity 0.5 is 127.5 and must come out as 127, while the colour stays 220, 20,
  // 30.
  EXPECT_EQ(at(stamp, 107, 107), (Rgba{220, 20, 30, 127}));
}

TEST(PrepareStamp, UprightOpaqueSealIsTheResizedImage) {
  // Neither turn nor fade runs at angle 0 and 100 percent: not even the colour of clear pixels
  // changes.
  Raster seal = filled(150, 150, {5, 6, 7, 0});
  seal.pixel(3, 4)[3] = 255;
  // The seal already measures 150, the requested side, so equality with the input is all that is
  // left to check.
  EXPECT_EQ(prepare_stamp(seal, 150, 0, 1.0), seal);
}

TEST(PrepareStamp, LeavesTheSealImageAlone) {
  Raster seal = filled(90, 70, {10, 200, 30, 255});
  seal.pixel(0, 0)[3] = 0;
  const Raster original = seal;
  // The stamp must be a new raster: the input keeps its clear corner and its colours, while the
  // turned and faded stamp differs from it.
  Raster stamp = prepare_stamp(seal, 150, 30, 0.4);
  EXPECT_EQ(seal, original);
  EXPECT_NE(stamp, original);
}

struct RefusalCase {
  std::string name;
  int side;
  double rotation;
  std::string message_part;
};

class PrepareStampRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(PrepareStampRefuses, ThrowsErrorWithMessage) {
  const RefusalCase& c = GetParam();
  try {
    // An 8x8 seal is valid input, so only the side can cause each refusal.
    prepare_stamp(filled(8, 8, kRed), c.side, c.rotation, 1.0);
    FAIL() << "no error for side " << c.side;
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

// A side of zero or less is named in pixels; a side that is too large is reported as side x side,
// even at INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, PrepareStampRefuses,
    testing::Values(RefusalCase{"ZeroSide", 0, 0, "Invalid seal size: 0 pixels"},
                    RefusalCase{"NegativeSide", -150, 30, "Invalid seal size: -150 pixels"},
                    RefusalCase{"JustOverPixelLimit", 8193, 0, "8193x8193"},
                    RefusalCase{"LargestInt", 2147483647, 0, "2147483647x2147483647"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
