#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardelle {

// A rendered page: width x height pixels, rows top to bottom, 3 bytes a pixel (R, G, B), no
// gaps between rows.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  const std::uint8_t* pixel(int x, int y) const {
    return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
  }
  bool operator==(const RgbImage&) const = default;
};

}  // namespace vardelle
