/*
 * Tests how a seal is cut into vertical strips spread over pages. seam_slice_layout picks a strip
 * count and width for a seal width and a page count, seam_slice_bounds maps a page index to its
 * strip's columns, scale_by_zoom gives the preview's pixel width, and get_cross_page_stamp_slice
 * cuts that strip out of a prepared stamp raster. The tables fix each layout, each page's strip
 * and the columns that fall on no page.
 */
#include "rules/seam_slicing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/placement.h"

namespace vardelle {
namespace {

struct LayoutCase {
  std::string name;
  int width;
  int total_pages;
  SliceLayout expected;
  std::vector<int> strip_of_page;  // slice_index of every page, by page index
  int first_unused_column;         // columns from here to the seal's width are on no page
};

class SeamLayout : public testing::TestWithParam<LayoutCase> {};

// After the layout is checked, each page's strip must be index × slice_width from the left and
// exactly slice_width wide; the furthest right edge reached is the first column that no page
// shows.
TEST_P(SeamLayout, StripsOfEveryPage) {
  const LayoutCase& c = GetParam();
  SliceLayout layout = seam_slice_layout(c.width, c.total_pages);
  ASSERT_EQ(layout, c.expected);
  ASSERT_EQ(int(c.strip_of_page.size()), c.total_pages);
  int covered = 0;
  for (int i = 0; i < c.total_pages; ++i) {
    SliceBounds b = seam_slice_bounds(i, layout.max_slices, layout.slice_width, c.width);
    EXPECT_EQ(b.slice_index, c.strip_of_page[i]) << "page index " << i;
    EXPECT_EQ(b.left, b.slice_index * layout.slice_width) << "page index " << i;
    EXPECT_EQ(b.right - b.left, layout.slice_width) << "page index " << i;
    covered = std::max(covered, b.right);
  }
  EXPECT_EQ(covered, c.first_unused_column);
}

// Every expected layout follows one pattern: at most 10 strips and no more than the pages, fewer
// while a strip would be under 15 columns but never below 2, and width / strips rounded down; 140
// over 10 pages gives 14, so 9 strips of 15 are used and columns 135 to 139 are left unused.
INSTANTIATE_TEST_SUITE_P(
    Table, SeamLayout,
    testing::Values(
        LayoutCase{"S150TwoPages", 150, 2, {2, 75}, {0, 1}, 150},
        LayoutCase{"S150ThreePages", 150, 3, {3, 50}, {0, 1, 2}, 150},
        LayoutCase{"S150TenPages", 150, 10, {10, 15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 150},
        LayoutCase{
            "S150TwelvePagesRepeat", 150, 12, {10, 15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}, 150},
        LayoutCase{"S140TenPagesReduced", 140, 10, {9, 15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}, 135},
        LayoutCase{"S100SevenPagesReduced", 100, 7, {6, 16}, {0, 1, 2, 3, 4, 5, 0}, 96},
        LayoutCase{"S50ThreePages", 50, 3, {3, 16}, {0, 1, 2}, 48},
        LayoutCase{"S50FourPagesReduced", 50, 4, {3, 16}, {0, 1, 2, 0}, 48},
        LayoutCase{"S50TenPagesReduced", 50, 10, {3, 16}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}, 48},
        LayoutCase{"S500ThreePages", 500, 3, {3, 166}, {0, 1, 2}, 498},
        LayoutCase{"S500TwentyFivePages",
                   500,
                   25,
                   {10, 50},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4},
                   500},
        LayoutCase{"S1BothStripsEmpty", 1, 2, {2, 0}, {0, 1}, 0},
        LayoutCase{"NarrowSealStripsBelowLeastWidth",
                   25,
                   10,
                   {2, 12},
                   {0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
                   24}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct BoundsCase {
  std::string name;
  int page_index;
  SliceLayout layout;
  int width;
  SliceBounds expected;
};

class SeamBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(SeamBounds, Columns) {
  const BoundsCase& c = GetParam();
  EXPECT_EQ(seam_slice_bounds(c.page_index, c.layout.max_slices, c.layout.slice_width, c.width),
            c.expected);
}

// Page 9 of a 9-strip layout wraps to strip 0; a strip that would reach past the width, 120 + 60 >
// 150, is cut at 150; a 0-wide strip gives equal left and right.
INSTANTIATE_TEST_SUITE_P(
    Table, SeamBounds,
    testing::Values(BoundsCase{"S150ThirdOfThree", 2, {3, 50}, 150, {2, 100, 150}},
                    BoundsCase{"S500SecondOfThree", 1, {3, 166}, 500, {1, 166, 332}},
                    BoundsCase{"S140TenthPageWraps", 9, {9, 15}, 140, {0, 0, 15}},
                    BoundsCase{"RightCutAtSealWidth", 2, {3, 60}, 150, {2, 120, 150}},
                    BoundsCase{"EmptyStrip", 1, {2, 0}, 1, {1, 0, 0}}),
    [](const testing::TestParamInfo<BoundsCase>& info) { return info.param.name; });

// The preview lays out on the seal's pixel width at its zoom, not on the seal size in points.
struct PreviewLayoutCase {
  std::string name;
  int stamp_size;
  double zoom;
  int total_pages;
  int expected_width;
  SliceLayout expected;
};

class PreviewSeamLayout : public testing::TestWithParam<PreviewLayoutCase> {};

TEST_P(PreviewSeamLayout, OnZoomedWidth) {
  const PreviewLayoutCase& c = GetParam();
  // Zoom scales the seal first: 150 × 0.64 = 96 pixels, and 96 over 10 pages gives 6 strips of 16,
  // so the preview's strips depend on the zoom.
  int width = scale_by_zoom(c.stamp_size, c.zoom);
  EXPECT_EQ(width, c.expected_width);
  EXPECT_EQ(seam_slice_layout(width, c.total_pages), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewSeamLayout,
    testing::Values(PreviewLayoutCase{"S150Zoom1TenPages", 150, 1.0, 10, 150, {10, 15}},
                    PreviewLayoutCase{"S150HalfTenPages", 150, 0.5, 10, 75, {5, 15}},
                    PreviewLayoutCase{"S150HalfTwelvePages", 150, 0.5, 12, 75, {5, 15}},
                    PreviewLayoutCase{"S150HalfThreePages", 150, 0.5, 3, 75, {3, 25}},
                    PreviewLayoutCase{"S150HalfTwoPages", 150, 0.5, 2, 75, {2, 37}},
                    PreviewLayoutCase{"S150Zoom064TenPages", 150, 0.64, 10, 96, {6, 16}},
                    PreviewLayoutCase{"S50HalfTenPages", 50, 0.5, 10, 25, {2, 12}},
                    PreviewLayoutCase{"S500HalfTwentyFivePages", 500, 0.5, 25, 250, {10, 25}}),
    [](const testing::TestParamInfo<PreviewLayoutCase>& info) { return info.param.name; });

struct SliceCase {
  std::string name;
  int stamp_width;
  int page_index;
  int total_pages;
  int expected_left;
  int expected_width;
};

class CrossPageStampSlice : public testing::TestWithParam<SliceCase> {};

TEST_P(CrossPageStampSlice, CutsColumnsOfThePreparedSeal) {
  const SliceCase& c = GetParam();
  const int height = 9;
  // Each column's red value is its own column number, so a strip shows where it was cut.
  Raster stamp(c.stamp_width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < c.stamp_width; ++x) {
      // Column numbers stay below 256 because the widest stamp here is 214 columns, so the red
      // byte never wraps.
      stamp.pixel(x, y)[0] = static_cast<std::uint8_t>(x);
      stamp.pixel(x, y)[3] = 255;
    }
  }
  const Raster original = stamp;

  // The strip is a new raster, and the stamp must come back unchanged.
  Raster strip = get_cross_page_stamp_slice(stamp, c.page_index, c.total_pages);

  EXPECT_EQ(stamp, original);
  ASSERT_EQ(strip.width, c.expected_width);
  ASSERT_EQ(strip.height, height);
  for (int y = 0; y < strip.height; ++y) {
    for (int x = 0; x < strip.width; ++x) {
      ASSERT_EQ(strip.pixel(x, y)[0], c.expected_left + x) << "at " << x << "," << y;
    }
  }
}

// One page or no pages give the whole seal; otherwise the cut follows seam_slice_layout on the
// stamp's own width: 75 over 10 pages is 5 strips of 15, so page 6 takes strip 1 at column 15, and
// 214 over 10 gives strips 21 wide, with page 3 at column 63.
INSTANTIATE_TEST_SUITE_P(Table, CrossPageStampSlice,
                         testing::Values(SliceCase{"OnePageGetsWholeSeal", 75, 0, 1, 0, 75},
                                         SliceCase{"NoPagesGetsWholeSeal", 75, 0, 0, 0, 75},
                                         SliceCase{"ThreePagesLast", 75, 2, 3, 50, 25},
                                         // Document stamping gives this page strip 6 of 10; the
                                         // half-size preview has only 5 strips.
                                         SliceCase{"HalfZoomTenPagesIndex6", 75, 6, 10, 15, 15},
                                         SliceCase{"TwoPagesLastColumnOnNoPage", 75, 1, 2, 37, 37},
                                         SliceCase{"TurnedSealWiderStrips", 214, 3, 10, 63, 21},
                                         SliceCase{"SealOnePixelWide", 1, 1, 2, 0, 0}),
                         [](const testing::TestParamInfo<SliceCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace vardelle
