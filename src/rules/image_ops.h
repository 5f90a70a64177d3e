#pragma once

#include <cstdint>

#include "rules/raster.h"

namespace vardelle {

// Separable Lanczos-3 resize to width x height (proportions not kept); the image itself when
// the size is its own. Colour is weighted by alpha so transparent pixels never bleed into the
// edges; pixels that come out fully transparent are (0, 0, 0, 0). Throws Error for a side
// below 1, an empty image or a result over kMaxRasterPixels.
Raster resize_lanczos(const Raster& image, int width, int height);

// How a turned image is read: the source pixel each new pixel's centre falls in, or the four
// around it weighted by nearness (smooth edges, for print).
enum class Sampling { kNearest, kBilinear };

// Turned `degrees` counter-clockwise about the centre onto a canvas grown to the turned image's
// bounding box, its corners rounded outwards to whole pixels (a square of 150 gives 154 at 1
// degree, 214 at 45); quarter turns are exact and keep or swap the sides. Uncovered pixels are
// (0, 0, 0, 0). Throws Error for an angle that is not finite or a canvas over kMaxRasterPixels.
Raster rotate(const Raster& image, double degrees, Sampling sampling);

// Every alpha value a replaced by trunc(a * opacity); opacity >= 1 leaves the image as is,
// opacity <= 0 makes it fully transparent.
void fade(Raster& image, double opacity);

// Columns [x0, x1) and rows [y0, y1), clipped to the image; 0 wide or high when nothing is
// left.
Raster crop(const Raster& image, int x0, int y0, int x1, int y1);

// Draws `overlay` with its top-left at (x, y) over an RGB image (3 bytes a pixel, rows `stride`
// bytes apart) through the overlay's alpha; parts outside the image are clipped. With `multiply`,
// each colour drawn is the overlay's times the image's (the Multiply blend mode), as ink darkens
// what lies under it.
void paste_through_alpha(std::uint8_t* rgb, int width, int height, int stride,
                         const Raster& overlay, int x, int y, bool multiply = false);

}  // namespace vardelle
