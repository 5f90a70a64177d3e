#include "panels/seal_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include "pdf/image.h"
#include "rules/error.h"
#include "rules/paths.h"
#include "rules/png_codec.h"

namespace vardelle {

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (!in.bad()) {
      return bytes;
    }
  }
  // The stream keeps no error code; errno still holds the reason of the failed open or read.
  throw Error(system_reason(std::error_code(errno, std::generic_category()), file));
}

bool is_png(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

Raster decode_with_mupdf(std::span<const std::uint8_t> bytes) {
  const mupdf::Context context = mupdf::Context::independent();
  const mupdf::Pixmap decoded = mupdf::decode_image(context.get(), bytes, kMaxRasterPixels);
  return mupdf::pixmap_to_raster(context.get(), decoded.get(), 0);
}

}  // namespace

Raster load_seal_image(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = read_file(file);
  // libpng keeps every PNG exact: straight alpha and 16-bit samples rounded once.
  return is_png(bytes) ? decode_png(bytes) : decode_with_mupdf(bytes);
}

}  // namespace vardelle
