/*
 * Turns a photographed seal into a transparent one. remove_background leaves an image that already
 * has enough clear pixels as it is; otherwise paper_by_region estimates the paper's colour on a
 * kCells x kCells grid, paper_at blends it per pixel, and each pixel's alpha follows how far it
 * falls below that paper, its colour un-mixed from the paper. The result must keep enough opaque
 * ink and may then be recoloured and cropped to the ink.
 */
#include "rules/background_removal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rules/error.h"
#include "rules/image_ops.h"

namespace vardelle {

namespace {

constexpr int kCells = 8;  // regions a side over which the paper's colour is estimated
constexpr std::array<std::uint8_t, 3> kSealRed = {220, 30, 35};

// Weights summing to 1000 keep the result within 0..255: white gives 255, (0, 0, 255) gives 29.
int luminance(const std::uint8_t* p) {
  return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

using Colour = std::array<double, 3>;

// The paper's colour in each of kCells x kCells regions: the mean of the brightest quarter of the
// region's opaque pixels (ink is darker than paper in some channel).
std::vector<Colour> paper_by_region(const Raster& photo) {
  std::vector<Colour> paper(kCells * kCells);
  std::vector<const std::uint8_t*> pixels;
  for (int cy = 0; cy < kCells; ++cy) {
    for (int cx = 0; cx < kCells; ++cx) {
      pixels.clear();
      for (int y = cy * photo.height / kCells; y < (cy + 1) * photo.height / kCells; ++y) {
        for (int x = cx * photo.width / kCells; x < (cx + 1) * photo.width / kCells; ++x) {
          if (photo.pixel(x, y)[3] > 0) {
            pixels.push_back(photo.pixel(x, y));
          }
        }
      }
      Colour& mean = paper[std::size_t(cy * kCells + cx)];
      mean = {255, 255, 255};
      // A region with no opaque pixels, as in an image narrower or shorter than kCells pixels,
      // counts as white paper.
      if (pixels.empty()) {
        continue;
      }
      // At least one pixel; 100 opaque pixels average the 25 brightest, which nth_element gathers
      // first in no particular order.
      const std::size_t brightest = std::max<std::size_t>(1, pixels.size() / 4);
      std::nth_element(
          pixels.begin(), pixels.begin() + std::ptrdiff_t(brightest - 1), pixels.end(),
          [](const std::uint8_t* a, const std::uint8_t* b) { return luminance(a) > luminance(b); });
      Colour sum{};
      for (std::size_t i = 0; i < brightest; ++i) {
        for (int c = 0; c < 3; ++c) {
          sum[std::size_t(c)] += pixels[i][c];
        }
      }
      for (int c = 0; c < 3; ++c) {
        mean[std::size_t(c)] = sum[std::size_t(c)] / double(brightest);
      }
    }
  }
  return paper;
}

// The paper's colour at (x, y), between the regions' centres.
Colour paper_at(const std::vector<Colour>& paper, const Raster& photo, int x, int y) {
  // Cell centres sit at (cell + 0.5) x side / kCells, and the clamp holds pixels beyond the outer
  // centres on the edge cells: width 800, x = 799 clamps fx to 7, giving x0 = 6 and tx = 1, the
  // last cell alone.
  const double fx = std::clamp((x + 0.5) * kCells / photo.width - 0.5, 0.0, kCells - 1.0);
  const double fy = std::clamp((y + 0.5) * kCells / photo.height - 0.5, 0.0, kCells - 1.0);
  const int x0 = std::min(int(fx), kCells - 2);
  const int y0 = std::min(int(fy), kCells - 2);
  const double tx = fx - x0;
  const double ty = fy - y0;
  Colour colour{};
  for (int c = 0; c < 3; ++c) {
    const auto at = [&](int cx, int cy) {
      return paper[std::size_t(cy * kCells + cx)][std::size_t(c)];
    };
    const double top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    const double bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    colour[std::size_t(c)] = top * (1 - ty) + bottom * ty;
  }
  return colour;
}

Raster cropped_to_ink(const Raster& seal) {
  // remove_background crops only after finding an inked pixel, so at least one pixel passes the
  // alpha test and the box is never empty.
  int left = seal.width, right = -1, top = seal.height, bottom = -1;
  for (int y = 0; y < seal.height; ++y) {
    for (int x = 0; x < seal.width; ++x) {
      if (seal.pixel(x, y)[3] > 16) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // About 2 % of the ink's larger span as margin, at least one pixel: ink 500 pixels wide gives
  // 10.
  const int margin = std::max(1, std::max(right - left, bottom - top) / 50);
  left = std::max(0, left - margin);
  top = std::max(0, top - margin);
  right = std::min(seal.width - 1, right + margin);
  bottom = std::min(seal.height - 1, bottom + margin);
  Raster out(right - left + 1, bottom - top + 1);
  for (int y = 0; y < out.height; ++y) {
    std::copy_n(seal.pixel(left, top + y), std::size_t(out.width) * 4, out.pixel(0, y));
  }
  return out;
}

}  // namespace

bool partly_transparent(const Raster& image) {
  std::size_t clear = 0;
  // Counts pixels with alpha below 16; 10 000 pixels need 500 such to count as partly transparent.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    clear += image.rgba[i] < 16;
  }
  return clear * 20 >= image.rgba.size() / 4;  // at least 5 % of the pixels
}

Raster removal_preview(const Raster& image) {
  const int longer = std::max(image.width, image.height);
  // Images within kRemovalPreviewSide come back as they are; larger ones are scaled so the longer
  // side equals it, proportions kept.
  if (longer <= kRemovalPreviewSide) {
    return image;
  }
  const double scale = double(kRemovalPreviewSide) / longer;
  return resize_lanczos(image, std::max(1, int(std::lround(image.width * scale))),
                        std::max(1, int(std::lround(image.height * scale))));
}

Raster remove_background(const Raster& photo, const BackgroundRemoval& options) {
  if (photo.empty()) {
    throw Error("the image is empty");
  }
  Raster seal = photo;
  if (!partly_transparent(photo)) {
    const std::vector<Colour> paper = paper_by_region(photo);
    const double tolerance = std::clamp(options.tolerance, 1, 255);
    for (int y = 0; y < seal.height; ++y) {
      for (int x = 0; x < seal.width; ++x) {
        std::uint8_t* p = seal.pixel(x, y);
        const Colour under = paper_at(paper, photo, x, y);
        double distance = 0;
        for (int c = 0; c < 3; ++c) {
          // The largest shortfall below the paper in any channel; a pixel brighter than the paper
          // in every channel gets a negative distance and turns clear.
          distance = std::max(distance, under[std::size_t(c)] - p[c]);
        }
        // Paper within half the tolerance, ink beyond one and a half: a soft edge between.
        const double alpha = std::clamp((distance - tolerance / 2) / tolerance, 0.0, 1.0);
        // With tolerance 40, a distance of 20 or less is clear, 60 or more opaque, 40 gives alpha
        // 0.5; paper 250 seen at 150 with alpha 0.5 un-mixes to ink 50.
        for (int c = 0; c < 3 && alpha > 0; ++c) {
          // Seen = alpha x ink + (1 - alpha) x paper: the ink's own colour, without the paper.
          const double ink = (p[c] - (1 - alpha) * under[std::size_t(c)]) / alpha;
          p[c] = std::uint8_t(std::clamp(ink + 0.5, 0.0, 255.0));
        }
        // Never raises the photo's own alpha; fully clear pixels also get zero colour channels.
        p[3] = std::uint8_t(std::min<double>(p[3], alpha * 255 + 0.5));
        if (p[3] == 0) {
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
  }
  std::size_t inked = 0;
  for (std::size_t i = 3; i < seal.rgba.size(); i += 4) {
    inked += seal.rgba[i] >= 128;
  }
  // Fewer than one pixel in a thousand at alpha 128 or more means no seal: a 1000 x 1000 image
  // needs 1000 such pixels.
  if (inked * 1000 < seal.rgba.size() / 4) {
    throw Error("no seal found in the image: it holds paper only, or nothing");
  }
  // Replaces the colour of every pixel with any alpha by kSealRed, keeping each pixel's alpha so
  // the soft edge stays.
  if (options.recolour) {
    for (std::size_t i = 0; i < seal.rgba.size(); i += 4) {
      if (seal.rgba[i + 3] > 0) {
        std::copy(kSealRed.begin(), kSealRed.end(), seal.rgba.begin() + std::ptrdiff_t(i));
      }
    }
  }
  return options.crop ? cropped_to_ink(seal) : seal;
}

}  // namespace vardelle
