/*
 * Cuts the seal into vertical strips for a seam stamp: seam_slice_layout picks how many and how
 * wide, seam_slice_bounds maps a page to its strip, and get_cross_page_stamp_slice crops that
 * strip.
 */
#include "rules/seam_slicing.h"

#include <algorithm>

#include "rules/image_ops.h"

namespace vardelle {

SliceLayout seam_slice_layout(int width, int total_pages) {
  // For example, 30 pages at width 100 clamp to 10 strips of 10, which is below 15, so 100 / 15 =
  // 6 strips of 16.
  int max_slices = std::clamp(total_pages, kMinSeamSlices, kMaxSeamSlices);
  int slice_width = width / max_slices;
  if (slice_width < kMinSliceWidth) {
    max_slices = std::max(width / kMinSliceWidth, kMinSeamSlices);
    slice_width = width / max_slices;
  }
  return {max_slices, slice_width};
}

SliceBounds seam_slice_bounds(int page_index, int max_slices, int slice_width, int width) {
  // Pages past the count wrap around: with 6 strips, page 7 carries strip 1.
  int slice_index = page_index % max_slices;
  int left = slice_index * slice_width;
  // The last strip of that layout spans 80 to 96, so columns 96 to 99 fall in none.
  return {slice_index, left, std::min(left + slice_width, width)};
}

Raster get_cross_page_stamp_slice(const Raster& stamp, int page_index, int total_pages) {
  if (total_pages <= 1) {
    return stamp;
  }
  SliceLayout layout = seam_slice_layout(stamp.width, total_pages);
  SliceBounds bounds =
      seam_slice_bounds(page_index, layout.max_slices, layout.slice_width, stamp.width);
  return crop(stamp, bounds.left, 0, bounds.right, stamp.height);
}

}  // namespace vardelle
