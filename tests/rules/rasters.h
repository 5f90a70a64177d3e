/*
 * Small helpers that build and read Rasters for the tests, treating each pixel as the four bytes
 * R, G, B, A that Raster::pixel points to.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "rules/raster.h"

namespace vardelle::testing_rasters {

using Rgba = std::array<std::uint8_t, 4>;

// Paints every pixel of a new width x height raster with one colour.
inline Raster filled(int width, int height, Rgba colour) {
  Raster image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::copy(colour.begin(), colour.end(), image.pixel(x, y));
    }
  }
  return image;
}

// Copies the four bytes at (x, y) so a test can compare a pixel with ==.
inline Rgba at(const Raster& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Every pixel, row by row.
inline std::vector<Rgba> pixels_of(const Raster& image) {
  std::vector<Rgba> pixels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      pixels.push_back(at(image, x, y));
    }
  }
  return pixels;
}

}  // namespace vardelle::testing_rasters
