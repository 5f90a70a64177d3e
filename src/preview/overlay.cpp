/*
 * Draws the seal onto a rendered page image the way a run would place it. overlay_stamp asks
 * should_show_stamp and whole_seal_pages whether the page gets the seam strip, the whole seal or
 * both. It then takes the scaled seal from the PreparedSeal cache, picks a place (the seam, the
 * keyword's centre or the corner) and pastes it clamped to the page. The helpers cut the strip,
 * test for keyword placement and outline the keyword box.
 */
#include "preview/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rules/image_ops.h"
#include "rules/keyword_match.h"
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
  // The box is built from the clamped place, with coordinates truncated to whole pixels, so it
  // records where the paste started rather than the requested place.
  const SealBox box{int(clamped.x), int(clamped.y), prepared.width, prepared.height};
  paste_through_alpha(page.rgb.data(), page.width, page.height, page.width * 3, prepared, box.x,
                      box.y, ink);
  return box;
}

// The seam strip the page shows, if it shows one: of the pages the seam crosses, the strip of its
// place among them.
std::optional<Raster> seam_strip(const Raster& whole, int page_index, int total_pages,
                                 const StampSettings& settings) {
  // Outside custom seam pages, the strip is chosen by the page's own index among all pages.
  if (settings.seam_page_choice != SeamPages::CUSTOM_PAGES) {
    return get_cross_page_stamp_slice(whole, page_index, total_pages);
  }
  const std::vector<int> crossed = seam_pages(settings, total_pages);
  const auto found = std::find(crossed.begin(), crossed.end(), page_index);
  // Fewer than two pages fail the file: it shows no strip.
  if (found == crossed.end() || crossed.size() < 2) {
    return std::nullopt;
  }
  // The strip index is the page's position among the crossed pages: with crossed pages {2, 5, 7},
  // page 5 gets strip 1 of 3.
  return get_cross_page_stamp_slice(whole, int(found - crossed.begin()), int(crossed.size()));
}

bool places_on_keyword(const StampSettings& settings) {
  // An empty anchor text falls back to the other placements even when the placement is KEYWORD.
  return settings.placement == Placing::KEYWORD && !settings.anchor_text.empty();
}

bool shows_whole_beside_seam(const StampSettings& settings, int page_index, int total_pages) {
  const std::vector<int> whole_pages = whole_seal_pages(settings, total_pages);
  // binary_search needs whole_pages in ascending order.
  return std::binary_search(whole_pages.begin(), whole_pages.end(), page_index);
}

// A one-pixel frame along the inside of `box`, half blended into what lies under it, clipped to
// the page.
void draw_faint_frame(RgbImage& page, const SealBox& box) {
  // Each frame pixel is averaged per channel with this colour: a white pixel becomes (255+0)/2 =
  // 127, (255+102)/2 = 178, (255+204)/2 = 229.
  constexpr int kColour[3] = {0, 102, 204};
  const auto blend = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) {
      return;
    }
    // The index is computed in size_t so that y times width times 3 cannot overflow int on a large
    // image.
    std::uint8_t* p = &page.rgb[(std::size_t(y) * std::size_t(page.width) + std::size_t(x)) * 3];
    for (int c = 0; c < 3; ++c) {
      p[c] = std::uint8_t((p[c] + kColour[c]) / 2);
    }
  };
  const int right = box.x + box.width - 1;
  const int bottom = box.y + box.height - 1;
  // The top and bottom rows take the corners; the side loops start one row below and stop one row
  // above, so no corner is blended twice and darkened further.
  for (int x = box.x; x <= right; ++x) {
    blend(x, box.y);
    blend(x, bottom);
  }
  for (int y = box.y + 1; y < bottom; ++y) {
    blend(box.x, y);
    blend(right, y);
  }
}

}  // namespace

bool looks_for_keyword(const StampSettings& settings, int page_index, int total_pages) {
  if (!places_on_keyword(settings)) {
    return false;
  }
  const StampVisibility visibility =
      should_show_stamp(settings.stamp_mode, page_index, total_pages, settings.custom_pages);
  // A seam page needs the keyword only when it also shows the whole seal beside its strip.
  return (visibility.show && !visibility.is_cross_page) ||
         shows_whole_beside_seam(settings, page_index, total_pages);
}

SealBox keyword_outline(const PageBox& keyword, double zoom) {
  // Floor and ceil widen the box to whole pixels before the extra pixel: x0 10.4 and x1 20.2 at
  // zoom 2 give 19 and 42, a width of 23.
  const int x0 = int(std::floor(keyword.x0 * zoom)) - 1;
  const int y0 = int(std::floor(keyword.y0 * zoom)) - 1;
  const int x1 = int(std::ceil(keyword.x1 * zoom)) + 1;
  const int y1 = int(std::ceil(keyword.y1 * zoom)) + 1;
  return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<SealBox> overlay_stamp(RgbImage& page, int page_index, int total_pages, double zoom,
                                     const StampSettings& settings, const SealImage& seal,
                                     PreparedSeal& prepared_seal,
                                     const std::optional<PageBox>& keyword) {
  const StampVisibility visibility =
      should_show_stamp(settings.stamp_mode, page_index, total_pages, settings.custom_pages);
  const bool whole_beside_seam = shows_whole_beside_seam(settings, page_index, total_pages);
  // Returning here, before the seal is prepared, leaves the page untouched.
  if (!visibility.show && !whole_beside_seam) {
    return std::nullopt;
  }
  const Raster& whole =
      prepared_seal.get(seal, scale_by_zoom(settings.stamp_size, zoom), settings.stamp_rotation,
                        settings.stamp_opacity, settings.print_quality);
  // Offsets and margins are scaled by the same zoom as the seal, so the placement matches a run's
  // at any preview size.
  const int x_offset = scale_by_zoom(settings.stamp_x_offset, zoom);
  const int y_offset = scale_by_zoom(settings.stamp_y_offset, zoom);
  const double width = page.width;
  const double height = page.height;
  std::optional<SealBox> box;
  // The strip first, then the whole seal over it, as a run draws them.
  if (visibility.is_cross_page) {
    // A page with no strip pastes nothing here, and the box stays empty unless the whole seal
    // follows.
    if (const std::optional<Raster> strip = seam_strip(whole, page_index, total_pages, settings)) {
      box = paste(page, *strip,
                  place_at_seam(width, height, strip->width, strip->height, settings.cross_position,
                                scale_by_zoom(kSeamEdgeMargin, zoom), x_offset, y_offset),
                  settings.ink_blend);
    }
  }
  // Pasted after the strip, so the returned box is the whole seal's on a page that shows both.
  if (!visibility.is_cross_page || whole_beside_seam) {
    const bool on_keyword = places_on_keyword(settings);
    // The seal is centred on the midpoint of the keyword box, converted from points to pixels by
    // the zoom.
    if (on_keyword && keyword) {
      box = paste(page, whole,
                  place_on_anchor((keyword->x0 + keyword->x1) / 2 * zoom,
                                  (keyword->y0 + keyword->y1) / 2 * zoom, whole.width, whole.height,
                                  x_offset, y_offset),
                  settings.ink_blend);
      draw_faint_frame(page, keyword_outline(*keyword, zoom));
    } else if (!on_keyword || settings.anchor_missing != AnchorMissing::SKIP) {
      box = paste(page, whole,
                  place_in_corner(width, height, whole.width, whole.height,
                                  scale_by_zoom(kCornerMargin, zoom), x_offset, y_offset),
                  settings.ink_blend);
    }
  }
  // Nothing when the page qualified but nothing was pasted, as with a missing strip or a skipped
  // keyword.
  return box;
}

}  // namespace vardelle
