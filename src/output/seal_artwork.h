#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/deflate.h"
#include "pdf/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

// Largest prepared seal document stamping makes, in pixels (one pixel per point): the most
// seal preparation makes, 64 Mpx, an 8192-point seal or about 5792 points turned by 45 degrees.
// Larger sizes only come from an edited configuration file and fail the document before any
// memory is taken for them.
inline constexpr std::int64_t kMaxSealPixels = kMaxRasterPixels;

// Decodes PNG bytes into a MuPDF pixmap and drops it: nothing when MuPDF can, else its message.
std::optional<std::string> pixmap_failure(fz_context* ctx, std::span<const std::uint8_t> png);

// The seam mode's seal: the seal PNG decoded and brought to side x side pixels for a seal `size`
// points wide, and the strips cut from it, each made once however many pages and documents
// carry it. Holds no MuPDF object, so documents on any thread may share it.
class SeamArtwork {
 public:
  struct Strip {
    Raster image;
    std::vector<std::uint8_t> png;
    std::optional<std::string> pixmap_failure;
    DeflatedImage deflated;
  };

  // Throws Error with the decoder's message when `stamp_data` does not decode.
  SeamArtwork(std::span<const std::uint8_t> stamp_data, int size, int side);

  // The strip of points [left, right) of the seal's width, over the full height. Thread-safe; a
  // failure is not kept.
  const Strip& strip(fz_context* ctx, int left, int right) const;

 private:
  // Finer than a pixel per point: deflated with PNG predictors, which shrink its smooth detail.
  bool finer() const { return full_.width != size_; }

  int size_;
  Raster full_;
  mutable std::mutex mutex_;  // guards the members below
  mutable std::map<std::pair<int, int>, std::unique_ptr<const Strip>> strips_;
  mutable Deflater deflater_;
};

// Everything a document needs to draw one seal: the prepared seal, its PNG bytes (`stamp_data`),
// whether MuPDF decodes them, the deflated image planes and the seam artwork. The same for
// every document with the same seal, size, rotation and opacity (see SealCache); the parts a
// mode does not use are made on first request.
class SealArtwork {
 public:
  // Prepares the seal `size` points wide at print `quality` (a PrintQuality text; see
  // print_side), turned by `rotation` degrees, alpha times `opacity` (a fraction). Throws Error
  // when it cannot be prepared or would exceed kMaxSealPixels.
  SealArtwork(fz_context* ctx, const Raster& stamp_image, int size, int rotation, double opacity,
              std::string_view quality);

  const Raster& prepared() const { return prepared_; }
  const std::vector<std::uint8_t>& stamp_data() const { return stamp_data_; }
  const std::optional<std::string>& pixmap_failure() const { return pixmap_failure_; }
  const DeflatedImage& deflated() const;
  // Throws Error when the seal PNG does not decode; a failure is not kept.
  std::shared_ptr<const SeamArtwork> seam() const;

 private:
  int size_;
  int side_;  // pixels; a seal finer than a pixel per point is deflated with PNG predictors
  Raster prepared_;
  std::vector<std::uint8_t> stamp_data_;
  std::optional<std::string> pixmap_failure_;
  mutable std::mutex deflated_mutex_;
  mutable std::optional<DeflatedImage> deflated_;
  mutable std::mutex seam_mutex_;
  mutable std::shared_ptr<const SeamArtwork> seam_;
};

// Shares the prepared seal, its PNG bytes and its deflated image streams between the documents
// of a run. An entry is keyed by the seal image's identity (the SealImage pointer, kept alive
// by the cache) and by every setting that shapes the seal: size, rotation, opacity and print
// quality. It holds the latest key only. Safe to use from several threads at once; documents
// stamped with it get the same bytes and log lines as without it.
class SealCache {
 public:
  SealCache() = default;
  SealCache(const SealCache&) = delete;
  SealCache& operator=(const SealCache&) = delete;

  // The artwork kept for this key, or the one `make` returns (then kept). `make`'s errors pass
  // through and nothing is kept.
  std::shared_ptr<const SealArtwork> find_or_make(
      const SealImage& seal, int size, int rotation, int opacity, std::string_view quality,
      const std::function<std::shared_ptr<const SealArtwork>()>& make);

 private:
  std::mutex mutex_;
  SealImage seal_;
  int size_ = 0;
  int rotation_ = 0;
  int opacity_ = 0;
  std::string quality_;
  std::shared_ptr<const SealArtwork> artwork_;
};

}  // namespace vardelle
