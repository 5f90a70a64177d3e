#include "preview/overlay.h"

#include "rules/image_ops.h"
#include "rules/page_selection.h"
#include "rules/placement.h"
#include "rules/seam_slicing.h"

namespace vardelle {

std::optional<SealBox> overlay_stamp(RgbImage& page, int page_index, int total_pages, double zoom,
                                     const StampSettings& settings, const SealImage& seal,
                                     PreparedSeal& prepared_seal) {
  const StampVisibility visibility =
      should_show_stamp(settings.stamp_mode, page_index, total_pages, settings.custom_pages);
  if (!visibility.show) {
    return std::nullopt;
  }
  const Raster& whole = prepared_seal.get(seal, scale_by_zoom(settings.stamp_size, zoom),
                                          settings.stamp_rotation, settings.stamp_opacity);
  const Raster strip = visibility.is_cross_page
                           ? get_cross_page_stamp_slice(whole, page_index, total_pages)
                           : Raster();
  const Raster& prepared = visibility.is_cross_page ? strip : whole;
  const int x_offset = scale_by_zoom(settings.stamp_x_offset, zoom);
  const int y_offset = scale_by_zoom(settings.stamp_y_offset, zoom);
  const double width = page.width;
  const double height = page.height;
  const Placement place =
      visibility.is_cross_page
          ? place_at_seam(width, height, prepared.width, prepared.height, settings.cross_position,
                          scale_by_zoom(kSeamEdgeMargin, zoom), x_offset, y_offset)
          : place_in_corner(width, height, prepared.width, prepared.height,
                            scale_by_zoom(kCornerMargin, zoom), x_offset, y_offset);
  const Placement clamped = clamp_to_page(place, width, height, prepared.width, prepared.height);
  const SealBox box{int(clamped.x), int(clamped.y), prepared.width, prepared.height};
  paste_through_alpha(page.rgb.data(), page.width, page.height, page.width * 3, prepared, box.x,
                      box.y);
  return box;
}

}  // namespace vardelle
