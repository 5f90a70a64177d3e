/*
 * Sizes the seal in pixels for print, prepares its image, and finds where its box sits on a page.
 * print_side and print_sampling turn the print quality into a pixel side and a sampling, which
 * prepare_stamp then uses to resize, turn and fade the seal. The place_* functions give an
 * unclamped top-left for each mode, and clamp_to_page then pulls it onto the page.
 */
#include "rules/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "rules/error.h"
#include "rules/image_ops.h"

namespace vardelle {

int scale_by_zoom(double value, double zoom) {
  // Clamped first so a size from an edited configuration file cannot overflow the cast; the
  // preparation then refuses it with a message.
  double scaled = std::clamp(std::trunc(value * zoom), double{std::numeric_limits<int>::min()},
                             double{std::numeric_limits<int>::max()});
  return static_cast<int>(scaled);
}

int print_side(int size, const Raster& source, std::string_view quality) {
  if (quality != PrintQuality::HIGH) {
    return size;
  }
  // Points are 1/72 inch, so size 100 at 300 ppi wants ceil(416.67) = 417 pixels.
  const double wanted = std::ceil(double(size) * kHighQualityPpi / 72);
  const double own = std::max(source.width, source.height);
  // With a 200-pixel source that 417 falls to 200, and max with size keeps it from dropping below
  // standard's 100.
  return std::max(size, int(std::min({wanted, own, double(kMaxRasterSide)})));
}

Sampling print_sampling(std::string_view quality) {
  return quality == PrintQuality::HIGH ? Sampling::kBilinear : Sampling::kNearest;
}

Raster prepare_stamp(const Raster& stamp_image, int side, double rotation, double opacity,
                     Sampling sampling) {
  // Refused before resizing, so resize_lanczos is never asked for a zero or negative side.
  if (side < 1) {
    throw Error("Invalid seal size: " + std::to_string(side) +
                " pixels (the seal needs at least 1 pixel a side)");
  }
  Raster stamp = resize_lanczos(stamp_image, side, side);
  // At 0 degrees and full opacity the resized image is returned as Lanczos made it.
  if (rotation != 0) {
    stamp = rotate(stamp, rotation, sampling);
  }
  if (opacity < 1.0) {
    fade(stamp, opacity);
  }
  return stamp;
}

Placement place_in_corner(double page_width, double page_height, double box_width,
                          double box_height, double margin, double x_offset, double y_offset) {
  return {page_width - box_width - margin + x_offset, page_height - box_height - margin + y_offset};
}

Placement place_at_seam(double page_width, double page_height, double box_width, double box_height,
                        std::string_view position, double edge_margin, double x_offset,
                        double y_offset) {
  double x;
  if (position == StampPosition::LEFT) {
    x = edge_margin + x_offset;
  } else if (position == StampPosition::CENTER) {
    // Each half is floored on its own: page 595 and box 101 give 297 - 50 = 247.
    x = std::floor(page_width / 2) - std::floor(box_width / 2) + x_offset;
  } else {
    // Any position other than left or center lands here, at the right edge.
    x = page_width - box_width - edge_margin + x_offset;
  }
  // All three positions centre the strip vertically the same way.
  double y = std::floor(page_height / 2) - std::floor(box_height / 2) + y_offset;
  return {x, y};
}

Placement place_on_anchor(double centre_x, double centre_y, double box_width, double box_height,
                          double x_offset, double y_offset) {
  return {centre_x - box_width / 2 + x_offset, centre_y - box_height / 2 + y_offset};
}

Placement clamp_to_page(Placement p, double page_width, double page_height, double box_width,
                        double box_height) {
  // The lower limit wins: a box larger than the page starts at its edge and overhangs the far
  // side, where the viewer (or the paste) clips it.
  return {std::max(0.0, std::min(p.x, page_width - box_width)),
          std::max(0.0, std::min(p.y, page_height - box_height))};
}

}  // namespace vardelle
