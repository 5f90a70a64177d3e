#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "rules/raster.h"

namespace vardelle {

// Decodes a seal image file into straight RGBA: PNG with libpng; TIFF (its first image) with
// libtiff; JPEG, BMP, GIF (its first frame) and the other formats MuPDF reads with MuPDF, turned
// upright as their recorded
// (EXIF) orientation says, as image viewers show them. An image without alpha becomes fully
// opaque. Throws Error with the reader's or the decoder's message: for a file that cannot be
// read, one that is no image, one whose data ends early, and one claiming more than
// kMaxRasterPixels pixels (refused before anything is decoded).
Raster load_seal_image(const std::filesystem::path& file);

// The same for an image's bytes.
Raster decode_seal_image(std::span<const std::uint8_t> bytes);

// Writes `seal` to `file` as a PNG, replacing what is there. Throws Error with the system's
// reason; a file left half-written is removed.
void save_seal_png(const std::filesystem::path& file, const Raster& seal);

}  // namespace vardelle
