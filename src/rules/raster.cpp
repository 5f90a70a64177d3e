#include "rules/raster.h"

#include <string>

#include "rules/error.h"

namespace vardelle {

Raster::Raster(int w, int h) : width(w), height(h) {
  if (w < 0 || h < 0) {
    throw Error("Invalid image size: " + std::to_string(w) + "x" + std::to_string(h));
  }
  if (std::int64_t{w} * h > kMaxRasterPixels) {
    throw Error("Image too large: " + std::to_string(w) + "x" + std::to_string(h) +
                " pixels exceeds the limit of " + std::to_string(kMaxRasterPixels) + " pixels");
  }
  rgba.assign(std::size_t(w) * h * 4, 0);
}

}  // namespace vardelle
