#pragma once

#include <filesystem>

#include "app/settings.h"
#include "output/log_sink.h"
#include "output/seal_artwork.h"
#include "pdf/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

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
void stamp_document(mupdf::Context& ctx, const std::filesystem::path& input_path,
                    const std::filesystem::path& output_path, const StampSettings& settings,
                    const SealImage& stamp_image, LogSink& log, SealCache* cache = nullptr);

}  // namespace vardelle
