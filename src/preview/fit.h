#pragma once

namespace vardelle {

// The effective zoom of a preview drawing: the page fitted into the canvas (0.9 of the smaller
// of the two ratios, canvas in pixels, page in points as displayed) times the manual factor,
// held within 0.1 to 5.0. A canvas side below 10 pixels, not laid out yet, counts as 800 wide or
// 600 high.
double effective_zoom(int canvas_width, int canvas_height, double page_width, double page_height,
                      double manual_zoom);

// An offset (points) after the seal was dragged by `pixels` on a page drawn at `zoom`: the way
// in points of the page, cut toward zero, added to `start` and held within the offset sliders'
// range of -500 to 500.
int dragged_offset(int start, int pixels, double zoom);

}  // namespace vardelle
