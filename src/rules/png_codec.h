#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rules/raster.h"

namespace vardelle {

// PNG bytes (8-bit RGBA, straight alpha) of the raster, at a fast compression level: the
// size of a seal image matters far less than the time to encode a large one. Throws Error for
// an empty image.
std::vector<std::uint8_t> encode_png(const Raster& image);

// Decodes PNG bytes of any colour type to 8-bit straight RGBA. Throws Error on damaged data
// or an image over kMaxRasterPixels.
Raster decode_png(std::span<const std::uint8_t> bytes);

}  // namespace vardelle
