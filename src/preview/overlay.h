#pragma once

#include <optional>

#include "preview/prepared_seal.h"
#include "preview/rgb_image.h"
#include "rules/placement.h"
#include "rules/raster.h"
#include "rules/stamp_settings.h"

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

// The seal drawn onto `page`, an image the preview rendered at `zoom`, where a run would put
// it, in pixels of that image: the seal prepared at side stamp_size x zoom (truncated), in the
// seam mode the page's strip of it (the prepared seal taken from `prepared_seal`, which keeps it
// for the next drawing), placed at the corner or the seam position with margins and offsets
// scaled by the zoom, clamped to the page and pasted through its alpha; beside the seam, on the
// pages chosen for it, the whole seal at the corner too, over the strip. Gives where the seal
// went (the whole seal, where the page shows both); nothing, and the page untouched, when the
// page at `page_index` of a document of `total_pages` pages shows no seal under the settings.
// Placed on a keyword, the whole seal is centred on `keyword`, the box of its last occurrence
// on the page as displayed (points; nothing when the page's text does not hold it, and then the
// seal goes where the settings send it), and a faint outline is drawn around that box.
// Throws Error when the seal cannot be prepared (a side below 1); the page is untouched then.
std::optional<SealBox> overlay_stamp(RgbImage& page, int page_index, int total_pages, double zoom,
                                     const StampSettings& settings, const SealImage& seal,
                                     PreparedSeal& prepared_seal,
                                     const std::optional<PageBox>& keyword = std::nullopt);

// Whether the page at `page_index` of a document of `total_pages` pages shows the whole seal
// placed on a keyword under the settings: then the caller looks for the keyword on it.
bool looks_for_keyword(const StampSettings& settings, int page_index, int total_pages);

// The keyword's box `keyword` (points) in pixels of an image rendered at `zoom`, grown by a pixel
// on each side: where the preview outlines it.
SealBox keyword_outline(const PageBox& keyword, double zoom);

}  // namespace vardelle
