#include "output/seal_artwork.h"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "pdf/image.h"
#include "rules/image_ops.h"
#include "rules/placement.h"
#include "rules/png_codec.h"

namespace vardelle {
namespace {

// How much a turned seal's canvas grows beyond its side: about |cos a| + |sin a|.
double turned_growth(int rotation) {
  if (rotation % 90 == 0) {
    return 1;
  }
  const double radians = rotation * std::numbers::pi / 180;
  return std::abs(std::cos(radians)) + std::abs(std::sin(radians));
}

// Checked before preparing, so an absurd size from an edited configuration file fails at once
// instead of taking memory.
void check_seal_size(int size, int rotation) {
  if (size < 1) {
    return;  // prepare_stamp reports it
  }
  double side = size;
  if (rotation % 90 != 0) {
    side = std::ceil(size * turned_growth(rotation)) + 1;
  }
  if (side * side > double(kMaxSealPixels)) {
    throw Error(
        fmt::format("Stamp size too large: {} (the prepared seal may have at most {} pixels)", size,
                    kMaxSealPixels));
  }
}

// The side a seal `size` points wide is prepared at: print_side's, as far as the turned canvas
// stays within kMaxSealPixels (a very large seal at high quality comes out less fine).
int prepared_side(int size, const Raster& source, int rotation, std::string_view quality) {
  const int fitting = int(std::sqrt(double(kMaxSealPixels)) / turned_growth(rotation)) - 2;
  return std::max(size, std::min(print_side(size, source, quality), fitting));
}

}  // namespace

std::optional<std::string> pixmap_failure(fz_context* ctx, std::span<const std::uint8_t> png) {
  try {
    mupdf::decode_image(ctx, png, kMaxRasterPixels);
  } catch (const Error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

SeamArtwork::SeamArtwork(std::span<const std::uint8_t> stamp_data, int size, int side)
    : size_(size), full_(decode_png(stamp_data)) {
  // A seal turned by other than a multiple of 90 degrees grew its canvas; it is squeezed back.
  if (full_.width != side || full_.height != side) {
    full_ = resize_lanczos(full_, side, side);
  }
}

const SeamArtwork::Strip& SeamArtwork::strip(fz_context* ctx, int left, int right) const {
  std::lock_guard lock(mutex_);
  auto& slot = strips_[{left, right}];
  if (!slot) {
    auto made = std::make_unique<Strip>();
    // Points to pixels: a seal prepared finer than one pixel per point is cut in proportion.
    const auto column = [&](int points) {
      return int(std::lround(double(points) * full_.width / size_));
    };
    made->image = crop(full_, column(left), 0, column(right), full_.height);
    made->png = encode_png(made->image);
    made->pixmap_failure = pixmap_failure(ctx, made->png);
    made->deflated = deflate_image(made->image, deflater_, finer());
    slot = std::move(made);
  }
  return *slot;
}

SealArtwork::SealArtwork(fz_context* ctx, const Raster& stamp_image, int size, int rotation,
                         double opacity, std::string_view quality)
    : size_(size), side_(prepared_side(size, stamp_image, rotation, quality)) {
  check_seal_size(size, rotation);
  prepared_ = prepare_stamp(stamp_image, side_, rotation, opacity, print_sampling(quality));
  stamp_data_ = encode_png(prepared_);
  pixmap_failure_ = vardelle::pixmap_failure(ctx, stamp_data_);
}

const DeflatedImage& SealArtwork::deflated() const {
  std::lock_guard lock(deflated_mutex_);
  if (!deflated_) {
    deflated_ = deflate_image(prepared_, side_ != size_);
  }
  return *deflated_;
}

std::shared_ptr<const SeamArtwork> SealArtwork::seam() const {
  std::lock_guard lock(seam_mutex_);
  if (!seam_) {
    seam_ = std::make_shared<const SeamArtwork>(stamp_data_, size_, side_);
  }
  return seam_;
}

std::shared_ptr<const SealArtwork> SealCache::find_or_make(
    const SealImage& seal, int size, int rotation, int opacity, std::string_view quality,
    const std::function<std::shared_ptr<const SealArtwork>()>& make) {
  std::lock_guard lock(mutex_);
  if (artwork_ && seal_ == seal && size_ == size && rotation_ == rotation && opacity_ == opacity &&
      quality_ == quality) {
    return artwork_;
  }
  std::shared_ptr<const SealArtwork> made = make();
  seal_ = seal;
  size_ = size;
  rotation_ = rotation;
  opacity_ = opacity;
  quality_ = quality;
  artwork_ = made;
  return made;
}

}  // namespace vardelle
