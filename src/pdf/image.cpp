/*
 * Decodes image bytes through MuPDF into an owned pixmap, and turns any pixmap into straight RGBA.
 * Each MuPDF call runs inside its own guarded call. Its result is handed to an owner at once, so
 * an error or a size refusal further on still drops what was already made.
 */
#include "pdf/image.h"

namespace vardelle::mupdf {

Pixmap decode_image(fz_context* ctx, std::span<const std::uint8_t> bytes, std::int64_t max_pixels) {
  fz_buffer* buffer = nullptr;
  guarded(ctx, [&] { buffer = fz_new_buffer_from_copied_data(ctx, bytes.data(), bytes.size()); });
  const Buffer owned_buffer(ctx, buffer);
  fz_image* made = nullptr;
  guarded(ctx, [&] { made = fz_new_image_from_buffer(ctx, buffer); });
  const Image image(ctx, made);
  // The product is taken in 64 bits: a 50000 by 50000 image gives 2.5e9 pixels, past the range of
  // int.
  if (std::int64_t{made->w} * made->h > max_pixels) {
    throw Error("image too large");
  }
  fz_pixmap* decoded = nullptr;
  guarded(ctx, [&] {
    decoded = fz_get_pixmap_from_image(ctx, made, nullptr, nullptr, nullptr, nullptr);
  });
  return Pixmap(ctx, decoded);
}

Raster pixmap_to_raster(fz_context* ctx, fz_pixmap* pixmap, std::uint8_t clear) {
  fz_pixmap* converted = nullptr;
  // Only a pixmap that is not already device RGB is converted; otherwise `converted` stays null
  // and its owner drops nothing.
  if (fz_pixmap_colorspace(ctx, pixmap) != fz_device_rgb(ctx)) {
    guarded(ctx, [&] {
      converted = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr,
                                    fz_default_color_params, 1);
    });
  }
  const Pixmap owned_conversion(ctx, converted);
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
      // Without alpha, 255 leaves each sample as it is: (200 * 255 + 127) / 255 = 200.
      const int alpha = has_alpha ? from[3] : 255;
      for (int c = 0; c < 3; ++c) {
        // Undoes premultiplication with rounding, for example 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128; alpha 0 would divide by zero, so such pixels take `clear`.
        to[c] = alpha == 0 ? clear : std::uint8_t((from[c] * 255 + alpha / 2) / alpha);
      }
      to[3] = std::uint8_t(alpha);
    }
  }
  return image;
}

}  // namespace vardelle::mupdf
