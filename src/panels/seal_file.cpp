#include "panels/seal_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include "app/paths.h"
#include "output/mupdf.h"
#include "rules/error.h"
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
  return pixmap_to_raster(context.get(), decoded.get(), 0);
}

}  // namespace

Raster pixmap_to_raster(fz_context* ctx, fz_pixmap* pixmap, std::uint8_t clear) {
  fz_pixmap* converted = nullptr;
  if (fz_pixmap_colorspace(ctx, pixmap) != fz_device_rgb(ctx)) {
    mupdf::guarded(ctx, [&] {
      converted = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr,
                                    fz_default_color_params, 1);
    });
  }
  const mupdf::Pixmap owned_conversion(ctx, converted);
  fz_pixmap* rgb = converted != nullptr ? converted : pixmap;

  const int width = fz_pixmap_width(ctx, rgb);
  const int height = fz_pixmap_height(ctx, rgb);
  const int components = fz_pixmap_components(ctx, rgb);
  const bool has_alpha = fz_pixmap_alpha(ctx, rgb) != 0;
  const std::ptrdiff_t stride = fz_pixmap_stride(ctx, rgb);
  const unsigned char* samples = fz_pixmap_samples(ctx, rgb);
  Raster image(width, height);
  for (int y = 0; y < height; ++y) {
    const unsigned char* from = samples + y * stride;
    for (int x = 0; x < width; ++x, from += components) {
      std::uint8_t* to = image.pixel(x, y);
      const int alpha = has_alpha ? from[3] : 255;
      for (int c = 0; c < 3; ++c) {
        to[c] = alpha == 0 ? clear : std::uint8_t((from[c] * 255 + alpha / 2) / alpha);
      }
      to[3] = std::uint8_t(alpha);
    }
  }
  return image;
}

Raster load_seal_image(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = read_file(file);
  // libpng keeps every PNG exact: straight alpha and 16-bit samples rounded once.
  return is_png(bytes) ? decode_png(bytes) : decode_with_mupdf(bytes);
}

}  // namespace vardelle
