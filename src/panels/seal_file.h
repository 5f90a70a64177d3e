#pragma once

#include <filesystem>

#include "rules/raster.h"

namespace vardelle {

// Decodes a seal image file into straight RGBA: PNG with libpng; JPEG, BMP, GIF (its first
// frame), TIFF and the other formats MuPDF reads with MuPDF. An image without alpha becomes
// fully opaque. Throws Error with the reader's or the decoder's message.
Raster load_seal_image(const std::filesystem::path& file);

}  // namespace vardelle
