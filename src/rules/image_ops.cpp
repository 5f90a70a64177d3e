#include "rules/image_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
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

// Four channels of one pixel as one value the processor adds and multiplies in one step (the
// vector extension of GCC and Clang); each lane is computed exactly as a float alone.
using Float4 = float __attribute__((vector_size(16)));
using Bytes4 = std::uint8_t __attribute__((vector_size(4)));

Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The taps of one output of a row: weights and the premultiplied pixels they read, of which
// [from, to) are summed.
struct Taps {
  const float* weights;
  const float* pixels;
  int from;
  int to;
};

// The taps of output i that read pixels in [lo, hi), the row's span between its first and last
// pixel that is not fully transparent. The taps left out read zeros, and adding a zero never
// changes a float sum that starts at +0, so leaving them out changes no bit of the result.
Taps taps_within(const AxisFilter& f, const float* scratch, std::size_t i, int lo, int hi) {
  const int first = f.first[i];
  const int from = std::clamp(lo - first, 0, f.count[i]);
  const int to = std::clamp(hi - first, from, f.count[i]);
  return {&f.weights[i * f.stride], scratch + std::size_t(first) * 4, from, to};
}

// Taps [from, to) added to `sum`, in order.
Float4 add_taps(Float4 sum, const Taps& t, int from, int to) {
  for (int k = from; k < to; ++k) {
    sum += t.weights[k] * load4(t.pixels + k * 4);
  }
  return sum;
}

// Four outputs of a row. Each output's sum runs over its taps in order, as it would one output
// at a time, so the result is the same to the bit; taking four outputs side by side only lets
// the processor overlap their chains of additions, which otherwise wait on each other.
void resample_four(const Taps (&t)[4], float* out) {
  const int from = std::max({t[0].from, t[1].from, t[2].from, t[3].from});
  const int to = std::min({t[0].to, t[1].to, t[2].to, t[3].to});
  Float4 sums[4] = {};
  if (from < to) {
    for (int j = 0; j < 4; ++j) {
      sums[j] = add_taps(sums[j], t[j], t[j].from, from);
    }
    Float4 s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
    for (int k = from; k < to; ++k) {
      s0 += t[0].weights[k] * load4(t[0].pixels + k * 4);
      s1 += t[1].weights[k] * load4(t[1].pixels + k * 4);
      s2 += t[2].weights[k] * load4(t[2].pixels + k * 4);
      s3 += t[3].weights[k] * load4(t[3].pixels + k * 4);
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
    for (int j = 0; j < 4; ++j) {
      sums[j] = add_taps(sums[j], t[j], to, t[j].to);
    }
  } else {
    for (int j = 0; j < 4; ++j) {
      sums[j] = add_taps(Float4{}, t[j], t[j].from, t[j].to);
    }
  }
  std::memcpy(out, sums, sizeof sums);
}

// One source row, premultiplied, resampled to the output width (4 floats a pixel).
void resample_row(const Raster& image, int y, const AxisFilter& f, std::vector<float>& scratch,
                  float* out) {
  const std::uint8_t* src = image.pixel(0, y);
  int lo = 0;
  int hi = image.width;
  while (lo < hi && src[lo * 4 + 3] == 0) {
    ++lo;
  }
  while (hi > lo && src[(hi - 1) * 4 + 3] == 0) {
    --hi;
  }
  for (int x = lo; x < hi; ++x) {
    const std::uint8_t* px = src + x * 4;
    Bytes4 bytes;
    std::memcpy(&bytes, px, sizeof bytes);
    const float fraction = kAlphaFraction[px[3]];
    const Float4 premultiplied =
        __builtin_convertvector(bytes, Float4) * Float4{fraction, fraction, fraction, 1.0f};
    std::memcpy(&scratch[std::size_t(x) * 4], &premultiplied, sizeof premultiplied);
  }
  const std::size_t outputs = f.first.size();
  std::size_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    const Taps four[4] = {taps_within(f, scratch.data(), i, lo, hi),
                          taps_within(f, scratch.data(), i + 1, lo, hi),
                          taps_within(f, scratch.data(), i + 2, lo, hi),
                          taps_within(f, scratch.data(), i + 3, lo, hi)};
    resample_four(four, out + i * 4);
  }
  for (; i < outputs; ++i) {
    const Taps one = taps_within(f, scratch.data(), i, lo, hi);
    const Float4 sum = add_taps(Float4{}, one, one.from, one.to);
    std::memcpy(out + i * 4, &sum, sizeof sum);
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

// Output rows [y0, y1) of a resize. Source rows resampled across are kept in a ring as deep
// as the vertical kernel: the window of source rows only moves down, so each is resampled once
// and memory stays small. Everything is allocated up front, so running it throws nothing.
class BandResampler {
 public:
  BandResampler(const Raster& image, const AxisFilter& fx, const AxisFilter& fy, int y0, int y1)
      : image_(image),
        fx_(fx),
        fy_(fy),
        y0_(y0),
        y1_(y1),
        row_floats_(fx.first.size() * 4),
        ring_(row_floats_ * fy.stride),
        scratch_(std::size_t(image.width) * 4),
        acc_(row_floats_) {}

  void run(Raster& out) {
    const int width = out.width;
    int next_row = y0_ < y1_ ? fy_.first[y0_] : 0;
    for (int y = y0_; y < y1_; ++y) {
      const int first = fy_.first[y];
      const int count = fy_.count[y];
      for (; next_row < first + count; ++next_row) {
        resample_row(image_, next_row, fx_, scratch_, ring_row(next_row));
      }
      std::fill(acc_.begin(), acc_.end(), 0.0f);
      float* __restrict acc = acc_.data();
      for (int k = 0; k < count; ++k) {
        const float w = fy_.weights[std::size_t(y) * fy_.stride + k];
        const float* __restrict row = ring_row(first + k);
        for (std::size_t i = 0; i < row_floats_; ++i) {
          acc[i] += w * row[i];
        }
      }
      std::uint8_t* dst = out.pixel(0, y);
      for (int x = 0; x < width; ++x) {
        const float* p = &acc_[std::size_t(x) * 4];
        const std::uint8_t alpha = to_byte(p[3]);
        if (alpha == 0) {
          continue;  // stays (0, 0, 0, 0)
        }
        for (int c = 0; c < 3; ++c) {
          dst[x * 4 + c] = to_byte(p[c] * 255.0f / p[3]);
        }
        dst[x * 4 + 3] = alpha;
      }
    }
  }

 private:
  float* ring_row(int source_row) {
    return &ring_[std::size_t(source_row % fy_.stride) * row_floats_];
  }

  const Raster& image_;
  const AxisFilter& fx_;
  const AxisFilter& fy_;
  int y0_;
  int y1_;
  std::size_t row_floats_;
  std::vector<float> ring_;
  std::vector<float> scratch_;
  std::vector<float> acc_;
};

// Below this many source pixels a band a core costs more than it saves.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 20;
constexpr int kMostBands = 4;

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
  const AxisFilter fx = make_filter(image.width, width);
  const AxisFilter fy = make_filter(image.height, height);
  // A large source is shared out by bands of output rows, one a core: each band computes its
  // rows exactly as one band would, and only the few source rows two bands both read are
  // resampled twice.
  const std::int64_t source_pixels = std::int64_t(image.width) * image.height;
  const int bands = int(std::clamp<std::int64_t>(
      std::min<std::int64_t>(std::thread::hardware_concurrency(), source_pixels / kBandPixels), 1,
      std::min(kMostBands, height)));
  std::vector<BandResampler> resamplers;
  resamplers.reserve(bands);
  for (int b = 0; b < bands; ++b) {
    resamplers.emplace_back(image, fx, fy, height * b / bands, height * (b + 1) / bands);
  }
  {
    std::vector<std::jthread> helpers;
    for (int b = 1; b < bands; ++b) {
      helpers.emplace_back([&out, &resamplers, b] { resamplers[b].run(out); });
    }
    resamplers[0].run(out);
  }
  return out;
}

Raster rotate(const Raster& image, double degrees, Sampling sampling) {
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

  // Each canvas pixel's centre is turned back onto the source.
  for (int y = 0; y < height; ++y) {
    double dy = y + 0.5 - height / 2.0;
    for (int x = 0; x < width; ++x) {
      double dx = x + 0.5 - width / 2.0;
      double sx = cx + cos_a * dx - sin_a * dy;
      double sy = cy + sin_a * dx + cos_a * dy;
      if (sampling == Sampling::kNearest) {
        sx = std::floor(sx);
        sy = std::floor(sy);
        if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) {
          continue;
        }
        const std::uint8_t* src = image.pixel(static_cast<int>(sx), static_cast<int>(sy));
        std::copy(src, src + 4, out.pixel(x, y));
        continue;
      }
      // The four source pixels around the point, weighted by nearness, their colours by alpha;
      // outside the image counts as transparent, so the edge fades over a pixel.
      const double fx = sx - 0.5;
      const double fy = sy - 0.5;
      const int x0 = static_cast<int>(std::floor(fx));
      const int y0 = static_cast<int>(std::floor(fy));
      if (x0 < -1 || y0 < -1 || x0 >= image.width || y0 >= image.height) {
        continue;
      }
      const double wx = fx - x0;
      const double wy = fy - y0;
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < 2; ++j) {
        const int py = y0 + j;
        if (py < 0 || py >= image.height) {
          continue;
        }
        for (int i = 0; i < 2; ++i) {
          const int px = x0 + i;
          if (px < 0 || px >= image.width) {
            continue;
          }
          const std::uint8_t* src = image.pixel(px, py);
          const double weight = (i != 0 ? wx : 1 - wx) * (j != 0 ? wy : 1 - wy) * src[3];
          sum[0] += weight * src[0];
          sum[1] += weight * src[1];
          sum[2] += weight * src[2];
          sum[3] += weight;
        }
      }
      const long alpha = std::lround(sum[3]);
      if (alpha == 0) {
        continue;
      }
      std::uint8_t* dst = out.pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L));
      }
      dst[3] = static_cast<std::uint8_t>(std::min(alpha, 255L));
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
                         const Raster& overlay, int x, int y, bool multiply) {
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
        // Ink: the colour under the seal times the seal's, as the Multiply blend mode does.
        const unsigned drawn = multiply ? (src[c] * dst[c] + 127) / 255 : src[c];
        dst[c] = static_cast<std::uint8_t>((drawn * a + dst[c] * (255 - a) + 127) / 255);
      }
    }
  }
}

}  // namespace vardelle
