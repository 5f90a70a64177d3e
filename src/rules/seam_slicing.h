#pragma once

#include "rules/raster.h"

namespace vardelle {

// A seam stamp never has more strips than this.
inline constexpr int kMaxSeamSlices = 10;
// ...and never fewer than this, however narrow the seal.
inline constexpr int kMinSeamSlices = 2;
// Strips narrower than this (points or pixels) make the layout use fewer strips.
inline constexpr int kMinSliceWidth = 15;

struct SliceLayout {
  int max_slices = 0;
  int slice_width = 0;
  bool operator==(const SliceLayout&) const = default;
};

struct SliceBounds {
  int slice_index = 0;
  int left = 0;   // first column of the strip
  int right = 0;  // one past its last column
  bool operator==(const SliceBounds&) const = default;
};

// How a seal `width` wide (points or pixels, 0 or more) is cut for a document of total_pages
// pages; a count below 2 is laid out as 2. The strips are slice_width wide (0 when width < 2).
SliceLayout seam_slice_layout(int width, int total_pages);

// Which strip the page at page_index (0 or more) carries, and its columns, for a layout of
// seam_slice_layout.
SliceBounds seam_slice_bounds(int page_index, int max_slices, int slice_width, int width);

// The preview's strip of the prepared seal for one page: its columns, full height; the whole
// seal when the document has at most one page. The strip is a new image, 0 columns wide when the
// seal is narrower than 2 pixels.
Raster get_cross_page_stamp_slice(const Raster& stamp, int page_index, int total_pages);

}  // namespace vardelle
