#pragma once

// TIFF seal images through libtiff, which decodes every layout MuPDF's own reader gets wrong
// (tiles, 16-bit samples with alpha, separate planes).

#include <cstdint>
#include <span>

#include "rules/raster.h"

namespace vardelle {

// Whether the bytes start as a TIFF file does (either byte order, classic or BigTIFF).
bool is_tiff(std::span<const std::uint8_t> bytes);

// The first image of a TIFF file, with its pixels as stored and the turn that shows them
// upright.
struct TiffImage {
  // Straight RGBA, rows in the order stored; an image without alpha is fully opaque.
  Raster stored;
  // The Orientation tag (the EXIF values 1 to 8; 1 when the file records none).
  int orientation = 1;
};

// Decodes TIFF bytes. Throws Error with libtiff's message, or the size limits' message for an
// image claiming more than a raster may hold (checked before anything is decoded).
TiffImage decode_tiff(std::span<const std::uint8_t> bytes);

}  // namespace vardelle
