#include "rules/image_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "rules/error.h"

namespace vardelle {
namespace {

constexpr double kLanczosLobes = 3;

double lanczos(double x) {
  x = std::abs(x);
  if (x >= kLanczosLobes) {
    return 0;
  }
  if (x == 0) {
    return 1;
  }
  double px = std::numbers::pi * x;
  return kLanczosLobes * std::sin(px) * std::sin(px / kLanczosLobes) / (px * px);
}

// The taps of one axis: output position i reads `count[i]` input positions from `first[i]`
// with the weights at weights[i * stride].
struct AxisFilter {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
  int stride = 0;
};

AxisFilter make_filter(int in_size, int out_size) {
  double scale = double(in_size) / out_size;
  // Shrinking widens the kernel by the scale factor, so every input pixel contributes and
  // fine detail averages out instead of aliasing.
  double filter_scale = std::max(scale, 1.0);
  double support = kLanczosLobes * filter_scale;

  AxisFilter f;
  f.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  f.first.resize(out_size);
  f.count.resize(out_size);
  f.weights.assign(std::size_t(out_size) * f.stride, 0.0f);
  std::vector<double> w(f.stride);
  for (int i = 0; i < out_size; ++i) {
    double center = (i + 0.5) * scale;
    int lo = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
    int hi = std::min(static_cast<int>(std::floor(center + support + 0.5)), in_size);
    int n = hi - lo;
    double total = 0;
    for (int k = 0; k < n; ++k) {
      w[k] = lanczos((lo + k - center + 0.5) / filter_scale);
      total += w[k];
    }
    for (int k = 0; k < n; ++k) {
      f.weights[std::size_t(i) * f.stride + k] = static_cast<float>(w[k] / total);
    }
    f.first[i] = lo;
    f.count[i] = n;
  }
  return f;
}

// Alpha as a fraction, looked up instead of divided for every pixel of a large seal.
const std::array<float, 256> kAlphaFraction = [] {
  std::array<float, 256> fractions;
  for (int a = 0; a < 256; ++a) {
    fractions[a] = a / 255.0f;
  }
  return fractions;
}();

// One source row, premultiplied, resampled to the output width (4 floats a pixel).
void resample_row(const Raster& image, int y, const AxisFilter& f, std::vector<float>& scratch,
                  float* out) {
  const std::uint8_t* src = image.pixel(0, y);
  for (int x = 0; x < image.width; ++x) {
    const std::uint8_t* px = src + x * 4;
    float fraction = kAlphaFraction[px[3]];
    float* premultiplied = &scratch[std::size_t(x) * 4];
    premultiplied[0] = px[0] * fraction;
    premultiplied[1] = px[1] * fraction;
    premultiplied[2] = px[2] * fraction;
    premultiplied[3] = px[3];
  }
  for (std::size_t i = 0; i < f.first.size(); ++i) {
    const float* w = &f.weights[i * f.stride];
    const float* p = &scratch[std::size_t(f.first[i]) * 4];
    // Named sums rather than a loop over the channels: compilers make one vector operation of
    // each tap.
    float r = 0, g = 0, b = 0, a = 0;
    for (int k = 0; k < f.count[i]; ++k) {
      const float* q = p + k * 4;
      r += w[k] * q[0];
      g += w[k] * q[1];
      b += w[k] * q[2];
      a += w[k] * q[3];
    }
    out[i * 4] = r;
    out[i * 4 + 1] = g;
    out[i * 4 + 2] = b;
    out[i * 4 + 3] = a;
  }
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Exact values at the quarter turns, so a seal turned by 90 or 180 degrees keeps its side and
// every pixel lands on a pixel.
std::pair<double, double> cos_sin(double degrees) {
  double turn = std::fmod(degrees, 360.0);
  if (turn < 0) {
    turn += 360.0;
  }
  if (turn == 0) {
    return {1, 0};
  }
  if (turn == 90) {
    return {0, 1};
  }
  if (turn == 180) {
    return {-1, 0};
  }
  if (turn == 270) {
    return {0, -1};
  }
  double radians = turn * std::numbers::pi / 180;
  return {std::cos(radians), std::sin(radians)};
}

}  // namespace

Raster resize_lanczos(const Raster& image, int width, int height) {
  if (width < 1 || height < 1) {
    throw Error("Cannot resize an image to " + std::to_string(width) + "x" +
                std::to_string(height) + " pixels");
  }
  if (image.empty()) {
    throw Error("Cannot resize an empty image");
  }
  if (width == image.width && height == image.height) {
    return image;
  }
  Raster out(width, height);
  AxisFilter fx = make_filter(image.width, width);
  AxisFilter fy = make_filter(image.height, height);
  // Rows resampled across are kept in a ring as deep as the vertical kernel: the window of
  // source rows only moves down, so each is resampled once and memory stays small.
  std::size_t row_floats = std::size_t(width) * 4;
  std::vector<float> ring(row_floats * fy.stride);
  std::vector<float> scratch(std::size_t(image.width) * 4);
  std::vector<float> acc(row_floats);
  int next_row = 0;
  for (int y = 0; y < height; ++y) {
    int first = fy.first[y];
    int count = fy.count[y];
    for (; next_row < first + count; ++next_row) {
      resample_row(image, next_row, fx, scratch, &ring[(next_row % fy.stride) * row_floats]);
    }
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < count; ++k) {
      float w = fy.weights[std::size_t(y) * fy.stride + k];
      const float* row = &ring[((first + k) % fy.stride) * row_floats];
      for (std::size_t i = 0; i < row_floats; ++i) {
        acc[i] += w * row[i];
      }
    }
    std::uint8_t* dst = out.pixel(0, y);
    for (int x = 0; x < width; ++x) {
      const float* p = &acc[std::size_t(x) * 4];
      std::uint8_t alpha = to_byte(p[3]);
      if (alpha == 0) {
        continue;  // stays (0, 0, 0, 0)
      }
      for (int c = 0; c < 3; ++c) {
        dst[x * 4 + c] = to_byte(p[c] * 255.0f / p[3]);
      }
      dst[x * 4 + 3] = alpha;
    }
  }
  return out;
}

Raster rotate_nearest(const Raster& image, double degrees) {
  if (!std::isfinite(degrees)) {
    throw Error("Invalid rotation angle");
  }
  auto [cos_a, sin_a] = cos_sin(degrees);
  double cx = image.width / 2.0;
  double cy = image.height / 2.0;

  int width = image.width;
  int height = image.height;
  if (cos_a == 0) {
    std::swap(width, height);  // a quarter turn swaps the sides exactly
  } else if (sin_a != 0) {
    // The canvas spans the turned corners, each rounded outwards to whole pixels.
    double min_x = cx, max_x = cx, min_y = cy, max_y = cy;
    for (auto [dx, dy] : {std::pair{-cx, -cy}, {cx, -cy}, {cx, cy}, {-cx, cy}}) {
      double x = cx + cos_a * dx + sin_a * dy;
      double y = cy - sin_a * dx + cos_a * dy;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    width = static_cast<int>(std::ceil(max_x) - std::floor(min_x));
    height = static_cast<int>(std::ceil(max_y) - std::floor(min_y));
  }
  Raster out(width, height);

  // Each canvas pixel's centre is turned back onto the source; the pixel it falls in is used.
  for (int y = 0; y < height; ++y) {
    double dy = y + 0.5 - height / 2.0;
    for (int x = 0; x < width; ++x) {
      double dx = x + 0.5 - width / 2.0;
      double sx = std::floor(cx + cos_a * dx - sin_a * dy);
      double sy = std::floor(cy + sin_a * dx + cos_a * dy);
      if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) {
        continue;
      }
      const std::uint8_t* src = image.pixel(static_cast<int>(sx), static_cast<int>(sy));
      std::copy(src, src + 4, out.pixel(x, y));
    }
  }
  return out;
}

void fade(Raster& image, double opacity) {
  if (opacity >= 1.0) {
    return;
  }
  // Written so that a negative (or NaN) opacity fades to nothing.
  double factor = opacity > 0 ? opacity : 0.0;
  std::array<std::uint8_t, 256> faded;
  for (int a = 0; a < 256; ++a) {
    faded[a] = static_cast<std::uint8_t>(a * factor);
  }
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    image.rgba[i] = faded[image.rgba[i]];
  }
}

Raster crop(const Raster& image, int x0, int y0, int x1, int y1) {
  x0 = std::clamp(x0, 0, image.width);
  y0 = std::clamp(y0, 0, image.height);
  x1 = std::clamp(x1, x0, image.width);
  y1 = std::clamp(y1, y0, image.height);
  Raster out(x1 - x0, y1 - y0);
  if (out.empty()) {
    return out;
  }
  for (int y = y0; y < y1; ++y) {
    std::copy_n(image.pixel(x0, y), std::size_t(out.width) * 4, out.pixel(0, y - y0));
  }
  return out;
}

void paste_through_alpha(std::uint8_t* rgb, int width, int height, int stride,
                         const Raster& overlay, int x, int y) {
  // 64-bit bounds so an overlay placed far off the image cannot overflow.
  std::int64_t left = std::max<std::int64_t>(x, 0);
  std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + overlay.width, width);
  std::int64_t top = std::max<std::int64_t>(y, 0);
  std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + overlay.height, height);
  if (left >= right || top >= bottom) {
    return;
  }
  for (std::int64_t row = top; row < bottom; ++row) {
    std::uint8_t* dst = rgb + row * stride + left * 3;
    const std::uint8_t* src = overlay.pixel(static_cast<int>(left - x), static_cast<int>(row - y));
    for (std::int64_t col = left; col < right; ++col, dst += 3, src += 4) {
      unsigned a = src[3];
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * (255 - a) + 127) / 255);
      }
    }
  }
}

}  // namespace vardelle
