#pragma once

#include <string_view>

#include "rules/image_ops.h"
#include "rules/raster.h"

namespace vardelle {

// The three seam positions; any other text is placed like RIGHT.
struct StampPosition {
  static constexpr std::string_view LEFT = "left";
  static constexpr std::string_view CENTER = "center";
  static constexpr std::string_view RIGHT = "right";
};

// Gap between the seal box and the page's right and bottom edges in the page modes (points).
inline constexpr double kCornerMargin = 50;
// Gap between a seam strip and the page's left or right edge (points).
inline constexpr double kSeamEdgeMargin = 10;

// Top-left corner of a box on a page: origin top-left, y downwards. Points with fractions in
// document stamping, whole pixels in the preview.
struct Placement {
  double x = 0;
  double y = 0;
  bool operator==(const Placement&) const = default;
};

// A rectangle on a page: origin top-left, y downwards; points or pixels as for Placement.
struct PageBox {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  bool operator==(const PageBox&) const = default;
};

// The preview's scaling of a size, margin or offset by the zoom: the product in double
// precision, truncated toward zero (-7.5 gives -7), then held within the range of int.
int scale_by_zoom(double value, double zoom);

// How finely the seal is prepared for print; any other text is STANDARD.
struct PrintQuality {
  // One pixel per point, turned by nearest neighbour.
  static constexpr std::string_view STANDARD = "standard";
  // kHighQualityPpi pixels per inch of the printed size, turned with bilinear sampling.
  static constexpr std::string_view HIGH = "high";
};

inline constexpr int kHighQualityPpi = 300;

// Pixels a side of a seal `size` points wide prepared at `quality` from `source`: `size` at
// standard quality; at high quality kHighQualityPpi per inch, but no more than the source's own
// (its longer side), nor fewer than standard's.
int print_side(int size, const Raster& source, std::string_view quality);

// The sampling that turns the seal at `quality`.
Sampling print_sampling(std::string_view quality);

// The prepared seal: `stamp_image` resized (Lanczos) to side x side, turned by `rotation`
// degrees counter-clockwise (by `sampling`) onto a grown transparent canvas when the angle is
// not 0, and its alpha multiplied by `opacity` (a fraction, truncated) when below 1.
// Throws Error when side < 1 or the result would exceed kMaxRasterPixels.
Raster prepare_stamp(const Raster& stamp_image, int side, double rotation, double opacity,
                     Sampling sampling = Sampling::kNearest);

// Unclamped top-left of the seal box at the bottom-right corner of the page.
Placement place_in_corner(double page_width, double page_height, double box_width,
                          double box_height, double margin, double x_offset, double y_offset);

// Unclamped top-left of a seam strip's box: at the left edge, the middle or (any other
// position) the right edge, halfway down. Halves are rounded down.
Placement place_at_seam(double page_width, double page_height, double box_width, double box_height,
                        std::string_view position, double edge_margin, double x_offset,
                        double y_offset);

// Unclamped top-left of a box centred on (centre_x, centre_y), then moved by the offsets.
Placement place_on_anchor(double centre_x, double centre_y, double box_width, double box_height,
                          double x_offset, double y_offset);

// The box moved so it starts on the page: the upper limit first, then 0, so a box larger than
// the page starts at 0.
Placement clamp_to_page(Placement p, double page_width, double page_height, double box_width,
                        double box_height);

}  // namespace vardelle
