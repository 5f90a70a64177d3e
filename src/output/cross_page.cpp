/*
 * Draws a seal across the listed pages as a seam stamp. The seal is cut into vertical strips, and
 * each listed page gets the strip that seam_slice_bounds picks for its position in the list,
 * placed by place_at_seam and clamped to the page. The first overload lists every page of an open
 * document and decodes the artwork from PNG bytes on demand; the second does the work through a
 * PageStamper. Strip images are added once per left edge and reused. A failure on one page is
 * logged and traced, and the loop moves on.
 */
#include "output/cross_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "output/log_format.h"
#include "output/page_stamper.h"
#include "output/seal_artwork.h"
#include "pdf/page_tree.h"
#include "rules/placement.h"
#include "rules/seam_slicing.h"

namespace vardelle {
namespace {

// True when the box's width or height differs from the page rect's by more than one point, so
// rounding-sized differences go unlogged; it only decides whether a MediaBox or CropBox line is
// written.
bool differs(const fz_rect& box, double width, double height) {
  return std::abs((box.x1 - box.x0) - width) > 1 || std::abs((box.y1 - box.y0) - height) > 1;
}

}  // namespace

void stamp_cross_page(mupdf::Document& doc, std::span<const std::uint8_t> stamp_data,
                      std::string_view position, int stamp_size, int x_offset, int y_offset,
                      LogSink& log) {
  PageStamper stamper(doc, plausible_page_count(doc.context(), doc.get()));
  std::vector<int> pages(std::size_t(stamper.page_count()));
  std::iota(pages.begin(), pages.end(), 0);
  // The lambda decodes stamp_data only when the overload below asks for the artwork, which it
  // skips for fewer than two pages.
  stamp_cross_page(
      stamper,
      [&] { return std::make_shared<const SeamArtwork>(stamp_data, stamp_size, stamp_size); },
      pages, position, stamp_size, x_offset, y_offset, log);
}

void stamp_cross_page(PageStamper& stamper,
                      const std::function<std::shared_ptr<const SeamArtwork>()>& artwork,
                      std::span<const int> pages, std::string_view position, int stamp_size,
                      int x_offset, int y_offset, LogSink& log) {
  const int total = stamper.page_count();
  const int crossed = int(pages.size());
  log.line(fmt::format("[Cross Stamp] Processing {} pages", crossed));
  log.line(fmt::format("[Cross Stamp] Position: {}, Size: {}, x_offset={}, y_offset={}", position,
                       stamp_size, x_offset, y_offset));
  // With 0 or 1 listed pages, only the two header lines are logged and nothing is drawn.
  if (crossed < 2) {
    return;
  }

  std::shared_ptr<const SeamArtwork> seal;
  // A seal that cannot be built fails the whole call, after the reason is logged, instead of
  // failing page by page.
  try {
    seal = artwork();
  } catch (const std::exception& e) {
    log.line(fmt::format("[Cross Stamp] Failed to load stamp: {}", e.what()));
    throw;
  }

  const SliceLayout layout = seam_slice_layout(stamp_size, crossed);
  log.line(fmt::format("[Cross Stamp] Slice width: {}px, max slices: {}", layout.slice_width,
                       layout.max_slices));
  // For example, a 50-pixel slice of a 200-pixel stamp logs 25.0%.
  log.line(fmt::format("[Cross Stamp] Each slice covers {:.1f}% of stamp width",
                       double(layout.slice_width) / stamp_size * 100));

  fz_context* ctx = stamper.context();
  // Identical strips share one image object: a document has at most max_slices of them.
  std::map<int, ImageObject> strip_images;
  // Both maps are keyed by a strip's left edge in stamp pixels; png_images holds the images built
  // from PNG bytes when the pixmap path fails.
  std::map<int, ImageObject> png_images;
  const double size = stamp_size;

  for (int strip_index = 0; strip_index < crossed; ++strip_index) {
    // strip_index is the position in pages and picks the strip; i is the document page index, and
    // n is its 1-based number in log lines. With pages {3, 4, 5}, strip_index 1 draws on i 4,
    // logged as page 5.
    const int i = pages[std::size_t(strip_index)];
    const int n = i + 1;
    // step is advanced before each phase that can throw, so the outer catch's trace says what was
    // under way when the page failed.
    const char* step = "reading the page";
    try {
      const PageGeometry geometry = stamper.geometry(i);
      const int r = geometry.rotation;
      if (r != 0) {
        log.line(fmt::format("[Cross Stamp] Page {}: Detected rotation {} degrees", n, r));
      }
      const fz_rect& page_rect = geometry.page_rect;
      const double width = page_rect.x1 - page_rect.x0;
      const double height = page_rect.y1 - page_rect.y0;
      log.line(fmt::format("[Cross Stamp] Page {}: page_rect={}, rotation={}", n,
                           rect_text(page_rect), r));
      if (page_rect.x0 != 0 || page_rect.y0 != 0) {
        log.line(fmt::format("[Cross Stamp]   WARNING: Page rect origin is not (0,0)! x0={}, y0={}",
                             decimal(page_rect.x0), decimal(page_rect.y0)));
      }
      if (differs(geometry.media_box, width, height)) {
        log.line(fmt::format("[Cross Stamp]   MediaBox: {} (differs from page rect!)",
                             rect_text(geometry.media_box)));
      }
      if (differs(geometry.crop_box, width, height)) {
        log.line(fmt::format("[Cross Stamp]   CropBox: {} (differs from page rect!)",
                             rect_text(geometry.crop_box)));
      }

      const SliceBounds bounds =
          seam_slice_bounds(strip_index, layout.max_slices, layout.slice_width, stamp_size);
      const int slice_width = bounds.right - bounds.left;
      if (slice_width <= 0) {
        log.line(
            fmt::format("[Cross Stamp] Page {}: Invalid slice width (left={}, right={}), skipping",
                        n, bounds.left, bounds.right));
        continue;
      }
      step = "cutting the strip";
      const SeamArtwork::Strip& strip = seal->strip(ctx, bounds.left, bounds.right);

      // The box placed is slice_width across and the full stamp size down; the check below only
      // warns, and clamp_to_page then pulls the box inside the page.
      Placement place = place_at_seam(width, height, slice_width, size, position, kSeamEdgeMargin,
                                      x_offset, y_offset);
      // For example, on a page 595 points wide with a 40-point slice, any x above 555 logs the
      // warning.
      if (place.x > width - slice_width || place.y > height - size) {
        log.line("[Cross Stamp]   WARNING: Stamp may be outside page bounds!");
        log.line(fmt::format("[Cross Stamp]   x={:.0f}, page_width={:.0f}, slice_width={}", place.x,
                             width, slice_width));
      }
      place = clamp_to_page(place, width, height, slice_width, size);
      log.line(
          fmt::format("[Cross Stamp] Page {}: slice_index={}, stamp_rect=({}, {}, {}, {}), "
                      "width={}",
                      n, bounds.slice_index, fixed(place.x, 0), fixed(place.y, 0),
                      fixed(place.x + slice_width, 0), fixed(place.y + size, 0), slice_width));
      const fz_rect rect = fz_make_rect(float(place.x), float(place.y),
                                        float(place.x + slice_width), float(place.y + size));
      log.line(fmt::format("[Cross Stamp] Page {}: stamp_rect={}", n, rect_text(rect)));
      if (fz_is_empty_rect(rect) || fz_is_infinite_rect(rect)) {
        log.line(fmt::format("[Cross Stamp] Page {}: Invalid rect, skipping", n));
        continue;
      }

      step = "inserting the strip";
      // The inner try covers only the pixmap path: a recorded pixmap failure, or a throw from
      // adding or drawing the deflated image, falls back to an image built from the strip's PNG
      // bytes. A throw in the fallback reaches the outer catch.
      try {
        if (strip.pixmap_failure) {
          throw Error(*strip.pixmap_failure);
        }
        auto found = strip_images.find(bounds.left);
        if (found == strip_images.end()) {
          found = strip_images.emplace(bounds.left, stamper.add_image(strip.deflated)).first;
        }
        stamper.draw(i, geometry, found->second, rect);
        const int images = stamper.image_count(i);
        log.line(fmt::format("[Cross Stamp] Page {}: Stamp inserted (page now has {} images)", n,
                             images));
      } catch (const std::exception& e) {
        log.line(
            fmt::format("[Cross Stamp] Page {}: Pixmap failed, using stream: {}", n, e.what()));
        step = "inserting the strip from its PNG bytes";
        auto found = png_images.find(bounds.left);
        if (found == png_images.end()) {
          found = png_images.emplace(bounds.left, stamper.add_png_image(strip.png)).first;
        }
        stamper.draw(i, geometry, found->second, rect);
      }
      if (r != 0) {
        log.line(fmt::format("[Cross Stamp] Page {}: Restored rotation to {}", n, r));
      }
    } catch (const std::exception& e) {
      log.line(fmt::format("[Cross Stamp] Page {} failed: {}", n, e.what()));
      log.trace(fmt::format("Seam stamping failed on page {} of {}\n  while {}\n  error: {}", n,
                            total, step, e.what()));
    }
  }
  log.line("[Cross Stamp] Completed");

  log.line("[Cross Stamp] Verifying stamp positions in document...");
  // Counts images on at most the first three document pages, whichever pages were listed; nothing
  // is compared, only logged.
  for (int i = 0; i < std::min(total, 3); ++i) {
    log.line(fmt::format("[Cross Stamp] Verification - Page {}: {} image(s) in page", i + 1,
                         stamper.image_count(i)));
  }
}

}  // namespace vardelle
