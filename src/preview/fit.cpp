/*
 * Arithmetic behind the preview: fitting a page into the canvas, and turning a drag in pixels into
 * an offset in points.
 */
#include "preview/fit.h"

#include <algorithm>

namespace vardelle {

double effective_zoom(int canvas_width, int canvas_height, double page_width, double page_height,
                      double manual_zoom) {
  const double width = canvas_width < 10 ? 800 : canvas_width;
  const double height = canvas_height < 10 ? 600 : canvas_height;
  const double fit = std::min(width / page_width, height / page_height) * 0.9;
  return std::min(std::max(fit * manual_zoom, 0.1), 5.0);
}

int dragged_offset(int start, int pixels, double zoom) {
  constexpr int kMostOffset = 500;
  // 120 pixels at zoom 1.5 add 80 points to `start`; a result beyond ±500 is clamped.
  return std::clamp(start + int(pixels / zoom), -kMostOffset, kMostOffset);
}

}  // namespace vardelle
