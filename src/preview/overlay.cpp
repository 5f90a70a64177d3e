#include "preview/overlay.h"

#include <algorithm>
#include <vector>

#include "rules/image_ops.h"
#include "rules/page_selection.h"
#include "rules/placement.h"
#include "rules/seam_slicing.h"

namespace vardelle {

namespace {

// Pastes `prepared` onto `page` where `place` puts it, clamped to the page, as ink where `ink`
// says; gives where it went.
SealBox paste(RgbImage& page, const Raster& prepared, const Placement& place, bool ink) {
  const Placement clamped =
      clamp_to_page(place, page.width, page.height, prepared.width, prepared.height);
  const SealBox box{int(clamped.x), int(clamped.y), prepared.width, prepared.height};
  paste_through_alpha(page.rgb.data(), page.width, page.height, page.width * 3, prepared, box.x,
                      box.y, ink);
  return box;
}

// The seam strip the page shows, if it shows one: of the pages the seam crosses, the strip of its
// place among them.
std::optional<Raster> seam_strip(const Raster& whole, int page_index, int total_pages,
                                 const StampSettings& settings) {
  if (settings.seam_page_choice != SeamPages::CUSTOM_PAGES) {
    return get_cross_page_stamp_slice(whole, page_index, total_pages);
  }
  const std::vector<int> crossed = seam_pages(settings, total_pages);
  const auto found = std::find(crossed.begin(), crossed.end(), page_index);
  // Fewer than two pages fail the file: it shows no strip.
  if (found == crossed.end() || crossed.size() < 2) {
    return std::nullopt;
  }
  return get_cross_page_stamp_slice(whole, int(found - crossed.begin()), int(crossed.size()));
}

}  // namespace

std::optional<SealBox> overlay_stamp(RgbImage& page, int page_index, int total_pages, double zoom,
                                     const StampSettings& settings, const SealImage& seal,
                                     PreparedSeal& prepared_seal) {
  const StampVisibility visibility =
      should_show_stamp(settings.stamp_mode, page_index, total_pages, settings.custom_pages);
  const std::vector<int> whole_pages = whole_seal_pages(settings, total_pages);
  const bool whole_beside_seam =
      std::binary_search(whole_pages.begin(), whole_pages.end(), page_index);
  if (!visibility.show && !whole_beside_seam) {
    return std::nullopt;
  }
  const Raster& whole =
      prepared_seal.get(seal, scale_by_zoom(settings.stamp_size, zoom), settings.stamp_rotation,
                        settings.stamp_opacity, settings.print_quality);
  const int x_offset = scale_by_zoom(settings.stamp_x_offset, zoom);
  const int y_offset = scale_by_zoom(settings.stamp_y_offset, zoom);
  const double width = page.width;
  const double height = page.height;
  std::optional<SealBox> box;
  // The strip first, then the whole seal over it, as a run draws them.
  if (visibility.is_cross_page) {
    if (const std::optional<Raster> strip = seam_strip(whole, page_index, total_pages, settings)) {
      box = paste(page, *strip,
                  place_at_seam(width, height, strip->width, strip->height, settings.cross_position,
                                scale_by_zoom(kSeamEdgeMargin, zoom), x_offset, y_offset),
                  settings.ink_blend);
    }
  }
  if (!visibility.is_cross_page || whole_beside_seam) {
    box = paste(page, whole,
                place_in_corner(width, height, whole.width, whole.height,
                                scale_by_zoom(kCornerMargin, zoom), x_offset, y_offset),
                settings.ink_blend);
  }
  return box;
}

}  // namespace vardelle
