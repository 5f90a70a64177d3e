#pragma once

#include <cstdint>
#include <filesystem>

#include "output/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

// Decodes a seal image file into straight RGBA: PNG with libpng; JPEG, BMP, GIF (its first
// frame), TIFF and the other formats MuPDF reads with MuPDF. An image without alpha becomes
// fully opaque. Throws Error with the reader's or the decoder's message.
Raster load_seal_image(const std::filesystem::path& file);

// A MuPDF pixmap (any colour space; premultiplied alpha, or none for an opaque image) as straight
// RGBA. Fully transparent pixels get `clear` in their three colour channels.
Raster pixmap_to_raster(fz_context* ctx, fz_pixmap* pixmap, std::uint8_t clear);

}  // namespace vardelle
