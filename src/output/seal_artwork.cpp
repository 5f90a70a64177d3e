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

// Checked before preparing, so an absurd size from an edited configuration file fails at once
// instead of taking memory: the turned canvas is about side * (|cos a| + |sin a|) wide.
void check_seal_size(int size, int rotation) {
  if (size < 1) {
    return;  // prepare_stamp reports it
  }
  double side = size;
  if (rotation % 90 != 0) {
    const double radians = rotation * std::numbers::pi / 180;
    side = std::ceil(size * (std::abs(std::cos(radians)) + std::abs(std::sin(radians)))) + 1;
  }
  if (side * side > double(kMaxSealPixels)) {
    throw Error(
        fmt::format("Stamp size too large: {} (the prepared seal may have at most {} pixels)", size,
                    kMaxSealPixels));
  }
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

SeamArtwork::SeamArtwork(std::span<const std::uint8_t> stamp_data, int size)
    : full_(decode_png(stamp_data)) {
  // A seal turned by other than a multiple of 90 degrees grew its canvas; it is squeezed back.
  if (full_.width != size || full_.height != size) {
    full_ = resize_lanczos(full_, size, size);
  }
}

const SeamArtwork::Strip& SeamArtwork::strip(fz_context* ctx, int left, int right) const {
  std::lock_guard lock(mutex_);
  auto& slot = strips_[{left, right}];
  if (!slot) {
    auto made = std::make_unique<Strip>();
    made->image = crop(full_, left, 0, right, full_.height);
    made->png = encode_png(made->image);
    made->pixmap_failure = pixmap_failure(ctx, made->png);
    made->deflated = deflate_image(made->image, deflater_);
    slot = std::move(made);
  }
  return *slot;
}

SealArtwork::SealArtwork(fz_context* ctx, const Raster& stamp_image, int size, int rotation,
                         double opacity)
    : size_(size) {
  check_seal_size(size, rotation);
  prepared_ = prepare_stamp(stamp_image, size, rotation, opacity);
  stamp_data_ = encode_png(prepared_);
  pixmap_failure_ = vardelle::pixmap_failure(ctx, stamp_data_);
}

const DeflatedImage& SealArtwork::deflated() const {
  std::lock_guard lock(deflated_mutex_);
  if (!deflated_) {
    deflated_ = deflate_image(prepared_);
  }
  return *deflated_;
}

std::shared_ptr<const SeamArtwork> SealArtwork::seam() const {
  std::lock_guard lock(seam_mutex_);
  if (!seam_) {
    seam_ = std::make_shared<const SeamArtwork>(stamp_data_, size_);
  }
  return seam_;
}

std::shared_ptr<const SealArtwork> SealCache::find_or_make(
    const SealImage& seal, int size, int rotation, int opacity,
    const std::function<std::shared_ptr<const SealArtwork>()>& make) {
  std::lock_guard lock(mutex_);
  if (artwork_ && seal_ == seal && size_ == size && rotation_ == rotation && opacity_ == opacity) {
    return artwork_;
  }
  std::shared_ptr<const SealArtwork> made = make();
  seal_ = seal;
  size_ = size;
  rotation_ = rotation;
  opacity_ = opacity;
  artwork_ = made;
  return made;
}

}  // namespace vardelle
