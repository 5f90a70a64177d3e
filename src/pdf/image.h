#pragma once

// Images through MuPDF: decoding image bytes and turning pixmaps into the engine's rasters.

#include <cstdint>
#include <span>

#include "pdf/mupdf.h"
#include "rules/raster.h"

namespace vardelle::mupdf {

// Decodes image bytes in any format MuPDF reads into a pixmap in the image's own colour space.
// Throws Error with MuPDF's message, or when the image has more than `max_pixels` pixels (checked
// before decoding).
Pixmap decode_image(fz_context* ctx, std::span<const std::uint8_t> bytes, std::int64_t max_pixels);

// A MuPDF pixmap (any colour space; premultiplied alpha, or none for an opaque image) as straight
// RGBA. Fully transparent pixels get `clear` in their three colour channels. Throws Error when
// the colour conversion fails.
Raster pixmap_to_raster(fz_context* ctx, fz_pixmap* pixmap, std::uint8_t clear);

}  // namespace vardelle::mupdf
