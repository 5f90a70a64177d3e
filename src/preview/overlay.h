#pragma once

#include <optional>

#include "app/settings.h"
#include "preview/rgb_image.h"
#include "rules/raster.h"

namespace vardelle {

// The seal drawn onto a page the preview rendered at `zoom`, where a run would put it, in pixels
// of that image: the seal prepared at side stamp_size x zoom (truncated), in the seam mode the
// page's strip of it, placed at the corner or the seam position with margins and offsets scaled
// by the zoom, clamped to the page and pasted through its alpha. Nothing when the page at
// `page_index` of a document of `total_pages` pages shows no seal under the settings' mode: the
// image handed in is the one to show. Throws Error when the seal cannot be prepared (a side
// below 1).
std::optional<RgbImage> overlay_stamp(const RgbImage& page, int page_index, int total_pages,
                                      double zoom, const StampSettings& settings,
                                      const Raster& seal);

}  // namespace vardelle
