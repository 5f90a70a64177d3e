/*
 * Makes zeroed RGBA images and checks a size against the pixel and side limits before any memory
 * is taken.
 */
#include "rules/raster.h"

#include <string>

#include "rules/error.h"

namespace vardelle {

Raster::Raster(int w, int h) : width(w), height(h) {
  // Checked first, because -1 x -1 multiplies to 1 and would pass the limits below.
  if (w < 0 || h < 0) {
    throw Error("Invalid image size: " + std::to_string(w) + "x" + std::to_string(h));
  }
  if (const std::optional<std::string> problem = raster_size_problem(w, h)) {
    throw Error("Image too large: " + *problem);
  }
  // Four zero bytes a pixel, transparent black: 100 x 50 gives 20000 bytes.
  rgba.assign(std::size_t(w) * h * 4, 0);
}

std::optional<std::string> raster_size_problem(std::int64_t width, std::int64_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
  // The pixel limit is tried first; 70000 x 1 is under it and is caught by the side limit instead.
  if (width * height > kMaxRasterPixels) {
    return size + " exceeds the limit of " + std::to_string(kMaxRasterPixels) + " pixels";
  }
  if (width > kMaxRasterSide || height > kMaxRasterSide) {
    return size + " exceeds the limit of " + std::to_string(kMaxRasterSide) + " pixels a side";
  }
  return std::nullopt;
}

}  // namespace vardelle
