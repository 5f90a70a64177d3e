#pragma once

// Scanned contracts for the benchmarks: A4 pages that are each one 300 dpi photo.

#include <filesystem>
#include <vector>

#include "pdf/mupdf.h"

namespace vardelle::bench {

// A 2481 x 3508 photo-like JPEG (quality 85): smooth shades with fine grain, as a scan. Takes a
// second or so to make: make it once.
std::vector<unsigned char> scanned_page_jpeg();

// Writes a PDF of `pages` A4 pages, each drawing its own image object made of `jpeg`, kept as DCT.
void write_scanned_pdf(mupdf::Context& ctx, const std::vector<unsigned char>& jpeg,
                       const std::filesystem::path& path, int pages);

}  // namespace vardelle::bench
