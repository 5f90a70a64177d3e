/*
 * Tests where a seal box is placed on a page. place_in_corner sets the box a margin in from the
 * corner at the largest x and y. place_at_seam places a strip centred vertically at the left,
 * centre or right. place_on_anchor centres the box on a point. clamp_to_page then pulls any of
 * these back inside the page. scale_by_zoom turns point values into preview pixels by truncating
 * toward zero, and the preview cases pass its results through the same placement functions.
 */
#include "rules/placement.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vardelle {
namespace {

// Page and box sizes in the same unit, points for a document and pixels for a preview.
struct Box {
  double page_width;
  double page_height;
  double box_width;
  double box_height;
};

struct CornerCase {
  std::string name;
  Box box;
  double margin;
  double x_offset;
  double y_offset;
  Placement unclamped;
  Placement clamped;
};

class CornerPlacement : public testing::TestWithParam<CornerCase> {};

TEST_P(CornerPlacement, PlacesThenClamps) {
  const CornerCase& c = GetParam();
  const Box& b = c.box;
  // x = page_width − box_width − margin + x_offset, and likewise for y: on A4 with a 150 box and
  // margin 50 that gives 595 − 150 − 50 = 395 and 842 − 150 − 50 = 642.
  Placement p = place_in_corner(b.page_width, b.page_height, b.box_width, b.box_height, c.margin,
                                c.x_offset, c.y_offset);
  EXPECT_DOUBLE_EQ(p.x, c.unclamped.x);
  EXPECT_DOUBLE_EQ(p.y, c.unclamped.y);
  // Each coordinate becomes max(0, min(v, page − box)), so −105 becomes 0 and 722 becomes 842 −
  // 150 = 692. A box larger than the page still lands at 0: min(200, 100 − 150) = −50, then max(0,
  // −50) = 0.
  Placement q = clamp_to_page(p, b.page_width, b.page_height, b.box_width, b.box_height);
  EXPECT_DOUBLE_EQ(q.x, c.clamped.x);
  EXPECT_DOUBLE_EQ(q.y, c.clamped.y);
}

// The preview's inputs at zoom z: the page image, the prepared seal's side and the scaled
// margin and offsets.
CornerCase preview_corner(std::string name, double zoom, double page_width, double page_height,
                          int x_offset, int y_offset, Placement expected) {
  // At zoom 0.5 the side is 75 and the scaled margin 25, so x = 298 − 75 − 25 = 198. Offsets −15
  // and 7 truncate to −7 and 3, giving 191 and 324. The clamped and unclamped expectations are the
  // same because these boxes stay on the page.
  double side = scale_by_zoom(150, zoom);
  return {std::move(name),
          {page_width, page_height, side, side},
          double(scale_by_zoom(kCornerMargin, zoom)),
          double(scale_by_zoom(x_offset, zoom)),
          double(scale_by_zoom(y_offset, zoom)),
          expected,
          expected};
}

INSTANTIATE_TEST_SUITE_P(
    Table, CornerPlacement,
    testing::Values(
        CornerCase{"A4", {595, 842, 150, 150}, 50, 0, 0, {395, 642}, {395, 642}},
        CornerCase{
            "A4PushedPastRightEdge", {595, 842, 150, 150}, 50, 100, 0, {495, 642}, {445, 642}},
        CornerCase{
            "A4PushedPastLeftAndBottom", {595, 842, 150, 150}, 50, -500, 80, {-105, 722}, {0, 692}},
        CornerCase{"A4FractionsKept",
                   {595.276, 841.89, 150, 150},
                   50,
                   0,
                   0,
                   {395.276, 641.89},
                   {395.276, 641.89}},
        CornerCase{"LetterLargeSeal", {612, 792, 500, 500}, 50, 0, 0, {62, 242}, {62, 242}},
        CornerCase{"PageSmallerThanSeal", {100, 100, 150, 150}, 50, 0, 0, {-100, -100}, {0, 0}},
        // The upper limit comes first, so even a box pushed right starts at the left edge.
        CornerCase{"PageSmallerThanSealPushedRight",
                   {100, 100, 150, 150},
                   50,
                   300,
                   300,
                   {200, 200},
                   {0, 0}},
        preview_corner("PreviewHalfZoom", 0.5, 298, 421, 0, 0, {198, 321}),
        preview_corner("PreviewHalfZoomOffsetsTruncated", 0.5, 298, 421, -15, 7, {191, 324}),
        preview_corner("PreviewHalfZoomNegativeOffsets", 0.5, 298, 421, -15, -7, {191, 318})),
    [](const testing::TestParamInfo<CornerCase>& info) { return info.param.name; });

struct SeamCase {
  std::string name;
  Box box;
  std::string position;
  double edge_margin;
  double x_offset;
  double y_offset;
  Placement unclamped;
  Placement clamped;
};

class SeamPlacement : public testing::TestWithParam<SeamCase> {};

TEST_P(SeamPlacement, PlacesThenClamps) {
  const SeamCase& c = GetParam();
  const Box& b = c.box;
  // Right gives x = page_width − box_width − edge_margin, so 595 − 50 − 10 = 535 with the fraction
  // of 595.276 kept. Left gives x = edge_margin. Any other string, "LEFT" included, counts as
  // right.
  Placement p = place_at_seam(b.page_width, b.page_height, b.box_width, b.box_height, c.position,
                              c.edge_margin, c.x_offset, c.y_offset);
  EXPECT_DOUBLE_EQ(p.x, c.unclamped.x);
  EXPECT_DOUBLE_EQ(p.y, c.unclamped.y);
  // Centring halves the page and the box separately, each rounded down: a 298 page and a 25 strip
  // give 149 − 12 = 137, not (298 − 25) / 2 = 136.5. Vertically, 841.89 with 150 gives 420 − 75 =
  // 345.
  Placement q = clamp_to_page(p, b.page_width, b.page_height, b.box_width, b.box_height);
  EXPECT_DOUBLE_EQ(q.x, c.clamped.x);
  EXPECT_DOUBLE_EQ(q.y, c.clamped.y);
}

// Strips of a 150-point seal on three pages are 50 points wide; in the preview at zoom 0.5 they
// are 25 x 75 pixels with an edge margin of 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SeamPlacement,
    testing::Values(
        SeamCase{"Right", {595, 842, 50, 150}, "right", 10, 0, 0, {535, 346}, {535, 346}},
        SeamCase{"Center", {595, 842, 50, 150}, "center", 10, 0, 0, {272, 346}, {272, 346}},
        SeamCase{"Left", {595, 842, 50, 150}, "left", 10, 0, 0, {10, 346}, {10, 346}},
        SeamCase{"CenterHalvesRoundedDown",
                 {595.276, 841.89, 50, 150},
                 "center",
                 10,
                 0,
                 0,
                 {272, 345},
                 {272, 345}},
        SeamCase{"RightKeepsFraction",
                 {595.276, 841.89, 50, 150},
                 "right",
                 10,
                 0,
                 0,
                 {535.276, 345},
                 {535.276, 345}},
        SeamCase{
            "RightPushedPastEdge", {595, 842, 50, 150}, "right", 10, 30, 0, {565, 346}, {545, 346}},
        SeamCase{"RightPushedPastBottom",
                 {595, 842, 50, 150},
                 "right",
                 10,
                 0,
                 500,
                 {535, 846},
                 {535, 692}},
        SeamCase{"UnknownPositionIsRight",
                 {595, 842, 50, 150},
                 "middle",
                 10,
                 0,
                 0,
                 {535, 346},
                 {535, 346}},
        SeamCase{"PositionInCapitalsIsRight",
                 {595, 842, 50, 150},
                 "LEFT",
                 10,
                 0,
                 0,
                 {535, 346},
                 {535, 346}},
        SeamCase{"PreviewRight", {298, 421, 25, 75}, "right", 5, 0, 0, {268, 173}, {268, 173}},
        SeamCase{"PreviewCenter", {298, 421, 25, 75}, "center", 5, 0, 0, {137, 173}, {137, 173}},
        SeamCase{"PreviewLeftPushedPastEdge",
                 {298, 421, 25, 75},
                 "left",
                 5,
                 double(scale_by_zoom(-15, 0.5)),
                 0,
                 {-2, 173},
                 {0, 173}}),
    [](const testing::TestParamInfo<SeamCase>& info) { return info.param.name; });

struct ZoomCase {
  std::string name;
  double value;
  double zoom;
  int expected;
};

class ScaleByZoom : public testing::TestWithParam<ZoomCase> {};

TEST_P(ScaleByZoom, TruncatesTowardZero) {
  const ZoomCase& c = GetParam();
  // −15 × 0.5 = −7.5 becomes −7, and 150 × 0.29 = 43.5 becomes 43. 2e9 × 5 exceeds INT_MAX and is
  // held at 2147483647 instead of wrapping.
  EXPECT_EQ(scale_by_zoom(c.value, c.zoom), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleByZoom,
                         testing::Values(ZoomCase{"SideAtHalf", 150, 0.5, 75},
                                         ZoomCase{"MarginAtHalf", 50, 0.5, 25},
                                         ZoomCase{"NegativeOffsetAtHalf", -15, 0.5, -7},
                                         ZoomCase{"PositiveOffsetAtHalf", 7, 0.5, 3},
                                         ZoomCase{"SideAtPoint29", 150, 0.29, 43},
                                         ZoomCase{"MarginAtPoint29", 50, 0.29, 14},
                                         ZoomCase{"EdgeMarginAtPoint29", 10, 0.29, 2},
                                         ZoomCase{"SideAtFive", 500, 5.0, 2500},
                                         ZoomCase{"BeyondIntRange", 2e9, 5.0, 2147483647}),
                         [](const testing::TestParamInfo<ZoomCase>& info) {
                           return info.param.name;
                         });

TEST(AnchorPlacement, CentresOnTheAnchorThenMovesByTheOffsets) {
  // x = anchor_x − box_width / 2 + x_offset, so 300 − 75 + 20 = 245, and y = 400 − 50 − 30 = 320.
  EXPECT_EQ(place_on_anchor(300, 400, 150, 150, 0, 0), (Placement{225, 325}));
  // At anchor (580, 20) the box starts at (505, −55); the clamp gives min(505, 595 − 150) = 445
  // and max(0, −55) = 0.
  EXPECT_EQ(place_on_anchor(300, 400, 150, 100, 20, -30), (Placement{245, 320}));
  // Near the edge the usual clamp keeps the box on the page.
  EXPECT_EQ(clamp_to_page(place_on_anchor(580, 20, 150, 150, 0, 0), 595, 842, 150, 150),
            (Placement{445, 0}));
}

}  // namespace
}  // namespace vardelle
