#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardelle {

// An image of width x height pixels, rows top to bottom, 4 bytes a pixel in the order
// R, G, B, A, with straight (not premultiplied) alpha.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  Raster() = default;
  // A fully transparent (0, 0, 0, 0) image. Throws Error when a side is negative or the image
  // exceeds kMaxRasterPixels or kMaxRasterSide.
  Raster(int width, int height);

  std::uint8_t* pixel(int x, int y) { return &rgba[(std::size_t(y) * width + x) * 4]; }
  const std::uint8_t* pixel(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const Raster&) const = default;
};

// The seal image as the program shares it: immutable, replaced as a whole, so a run can keep
// the seal it started with while the window loads another.
using SealImage = std::shared_ptr<const Raster>;

// Upper bound on the pixels of any raster the engine makes: 64 Mpx (256 MiB of RGBA), room for
// a 500-point seal turned by 45 degrees at the preview's zoom of 5 (about 3536 x 3536).
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{64} * 1024 * 1024;

// Upper bound on either side of a raster: resizing keeps tables that grow with a side, so a
// 67108864 x 1 image within the pixel bound would still cost gigabytes.
inline constexpr int kMaxRasterSide = 16384;

// Why an image of width x height pixels may not be made ("70000x1 pixels exceeds the limit of
// 16384 pixels a side"), or nothing when it may.
std::optional<std::string> raster_size_problem(std::int64_t width, std::int64_t height);

}  // namespace vardelle
