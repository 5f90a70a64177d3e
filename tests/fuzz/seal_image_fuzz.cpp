// Seal image decoding on any bytes (PNG through libpng, the rest through MuPDF): an image within
// the pixel limit, or an Error; nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "panels/seal_file.h"
#include "rules/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const vardelle::Raster image = vardelle::decode_seal_image(std::span(data, size));
    if (image.width < 1 || image.height < 1 ||
        std::int64_t(image.width) * image.height > vardelle::kMaxRasterPixels ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
      std::abort();
    }
  } catch (const vardelle::Error&) {
  }
  return 0;
}
