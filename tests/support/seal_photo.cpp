/*
 * Draws a synthetic seal photo pixel by pixel and encodes it with libjpeg. seal_photo asks
 * inside_ink how far each pixel lies inside the ring-and-bar shape, blends paper and ink colour by
 * that depth, adds fixed-seed grain and labels the pixel. It then hands the RGB buffer to
 * encode_jpeg, which compresses it in memory.
 */
#include "support/seal_photo.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vardelle::test {

std::vector<unsigned char> encode_jpeg(const std::vector<unsigned char>& samples, int width,
                                       int height, int components, int quality) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  // Errors go to libjpeg's standard manager, whose error_exit ends the process instead of
  // returning.
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows a malloc'd buffer behind out and size; both are read only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = components;
  jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must come after that assignment.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, quality, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  const std::size_t stride = std::size_t(width) * std::size_t(components);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[jpeg.next_scanline * stride]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::vector<unsigned char> bytes(out, out + size);
  std::free(out);
  return bytes;
}

namespace {

// How far (x, y) lies inside the ink: positive within it, negative outside, in pixels.
double inside_ink(int x, int y) {
  const double middle = kSealPhotoSide / 2.0;
  const double r = std::hypot(x - middle, y - middle);
  // The middle is 150, so a pixel 110 from the centre scores 14, and one 96 or 124 away scores 0.
  const double ring = 14 - std::abs(r - 110);  // a ring 28 pixels wide
  const double bar = std::min(18 - std::abs(y - middle), 70 - std::abs(x - middle));
  // The larger of the two scores joins the ring and the bar; at the centre it is max(-96, 18) =
  // 18.
  return std::max(ring, bar);
}

}  // namespace

SealPhoto seal_photo(bool with_ink) {
  constexpr int kSide = kSealPhotoSide;
  SealPhoto photo{{}, std::vector<SealPhoto::Kind>(kSide * kSide)};
  // A fixed seed makes the grain, and so the JPEG bytes, repeat on every call.
  std::srand(7);
  std::vector<unsigned char> rgb(kSide * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double light = 1.0 - 0.12 * x / kSide - 0.08 * y / kSide;
      const double paper[3] = {242 * light, 236 * light, 220 * light};
      const double depth = with_ink ? inside_ink(x, y) : -10;
      // A depth of -0.5 gives no ink and 0.5 gives full ink, so each boundary blends across one
      // pixel. A depth of -10 without ink leaves plain paper.
      const double cover = std::clamp(depth + 0.5, 0.0, 1.0);
      const double ink[3] = {200, 30, 35};
      for (int c = 0; c < 3; ++c) {
        const double seen = paper[c] * (1 - cover + cover * ink[c] / 255) + std::rand() % 7 - 3;
        rgb[std::size_t((y * kSide + x) * 3 + c)] =
            static_cast<unsigned char>(std::clamp(seen, 0.0, 255.0));
      }
      // Pixels within 3 pixels of the boundary on either side are kEdge.
      photo.kinds[std::size_t(y * kSide + x)] = depth >= 3    ? SealPhoto::kInk
                                                : depth <= -3 ? SealPhoto::kPaper
                                                              : SealPhoto::kEdge;
    }
  }
  photo.jpeg = encode_jpeg(rgb, kSide, kSide, 3, 75);
  return photo;
}

}  // namespace vardelle::test
