#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "app/settings.h"
#include "output/log_sink.h"
#include "output/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

// Largest prepared seal document stamping makes, in pixels (one pixel per point): 16 Mpx,
// a 4096-point seal, or about 2896 points turned by 45 degrees. Larger sizes only come from an
// edited configuration file and fail the document before any memory is taken for them.
inline constexpr std::int64_t kMaxSealPixels = std::int64_t{16} * 1024 * 1024;

class SealArtwork;

// Shares the prepared seal, its PNG bytes and its deflated image streams between the documents
// of a run. An entry is keyed by the seal image's identity (the SealImage pointer, kept alive
// by the cache) and by every setting that shapes the seal: size, rotation and opacity. It holds
// the latest key only. Safe to use from several threads at once; documents stamped with it get
// the same bytes and log lines as without it.
class SealCache {
 public:
  SealCache();
  ~SealCache();
  SealCache(const SealCache&) = delete;
  SealCache& operator=(const SealCache&) = delete;

  // The artwork kept for this key, or the one `make` returns (then kept). `make`'s errors pass
  // through and nothing is kept.
  std::shared_ptr<const SealArtwork> find_or_make(
      const SealImage& seal, int size, int rotation, int opacity,
      const std::function<std::shared_ptr<const SealArtwork>()>& make);

 private:
  std::mutex mutex_;
  SealImage seal_;
  int size_ = 0;
  int rotation_ = 0;
  int opacity_ = 0;
  std::shared_ptr<const SealArtwork> artwork_;
};

// Stamps one PDF file: opens `input_path`, puts the seal prepared from `stamp_image` and
// `settings` over the content of the pages the mode selects (in the seam mode, one strip per
// page), and writes a complete new PDF at `output_path`, creating its folder. The file is
// written under a temporary name in that folder and renamed over `output_path` only once
// complete, so a failed save leaves any earlier file there untouched. Sizes and offsets are
// PDF points. Every step is logged to `log` (standard-output lines, plus stack traces for
// failed seam pages).
//
// `ctx` is the calling thread's own context; several threads may stamp at once, each with its
// own context, sink and documents. `settings` and `stamp_image` are the caller's snapshot and
// are only read. `cache`, when given, supplies artwork an earlier document with the same seal
// and settings already made.
//
// Throws Error carrying the user's message (a missing or unreadable input, a PDF that needs a
// password, no seal, a seal that cannot be prepared, a failed save); then no file is written
// at `output_path`. Failures confined to one page are logged and the file is still written.
void stamp_pdf(mupdf::Context& ctx, const std::filesystem::path& input_path,
               const std::filesystem::path& output_path, const StampSettings& settings,
               const SealImage& stamp_image, LogSink& log, SealCache* cache = nullptr);

}  // namespace vardelle
