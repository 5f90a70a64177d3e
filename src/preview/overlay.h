#pragma once

#include <optional>

#include "app/settings.h"
#include "preview/prepared_seal.h"
#include "preview/rgb_image.h"
#include "rules/raster.h"

namespace vardelle {

// Where the seal was drawn on a page image, in its pixels (it may reach beyond the image).
struct SealBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  bool operator==(const SealBox&) const = default;
};

// A page image with the seal drawn on it, and where.
struct Overlay {
  RgbImage image;
  SealBox seal;
};

// The seal drawn onto a page the preview rendered at `zoom`, where a run would put it, in pixels
// of that image: the seal prepared at side stamp_size x zoom (truncated), in the seam mode the
// page's strip of it (the prepared seal taken from `prepared_seal`, which keeps it for the next
// drawing), placed at the corner or the seam position with margins and offsets scaled
// by the zoom, clamped to the page and pasted through its alpha. Nothing when the page at
// `page_index` of a document of `total_pages` pages shows no seal under the settings' mode: the
// image handed in is the one to show. Throws Error when the seal cannot be prepared (a side
// below 1).
std::optional<Overlay> overlay_stamp(const RgbImage& page, int page_index, int total_pages,
                                     double zoom, const StampSettings& settings,
                                     const SealImage& seal, PreparedSeal& prepared_seal);

}  // namespace vardelle
