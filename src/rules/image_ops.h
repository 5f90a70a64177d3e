#pragma once

#include <cstdint>

#include "rules/raster.h"

namespace vardelle {

// Separable Lanczos-3 resize to width x height (proportions not kept). Colour is weighted by
// alpha so transparent pixels never bleed into the edges. Throws Error for a side below 1 or a
// result over kMaxRasterPixels.
Raster resize_lanczos(const Raster& image, int width, int height);

// Turned `degrees` counter-clockwise about the centre with nearest-neighbour sampling onto a
// canvas grown to the turned image's bounding box; uncovered pixels are (0, 0, 0, 0).
Raster rotate_nearest(const Raster& image, double degrees);

// Every alpha value a replaced by trunc(a * opacity); opacity >= 1 leaves the image as is,
// opacity <= 0 makes it fully transparent.
void fade(Raster& image, double opacity);

// Columns [x0, x1) and rows [y0, y1), clipped to the image.
Raster crop(const Raster& image, int x0, int y0, int x1, int y1);

// Draws `overlay` with its top-left at (x, y) over an RGB image (3 bytes a pixel, rows `stride`
// bytes apart) through the overlay's alpha; parts outside the image are clipped.
void paste_through_alpha(std::uint8_t* rgb, int width, int height, int stride,
                         const Raster& overlay, int x, int y);

}  // namespace vardelle
