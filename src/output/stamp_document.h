#pragma once

#include <filesystem>

#include "output/log_sink.h"
#include "output/seal_artwork.h"
#include "output/stamp_report.h"
#include "pdf/mupdf.h"
#include "rules/raster.h"
#include "rules/stamp_settings.h"
#include "signing/signing.h"

namespace vardelle {

// Stamps one PDF file: opens `input_path`, puts the seal prepared from `stamp_image` and
// `settings` over the content of the pages the mode selects (in the seam mode, one strip per
// page), at the corner or centred on the keyword the settings name (the report tells when no
// page holds it), and writes a complete new PDF at `output_path`, creating its folder. The file is
// written under a temporary name in that folder, checked (check_output: it opens, keeps its
// pages and their rotation, and every page stamped carries its seal) and only then renamed over
// `output_path`, so a failure leaves any earlier file there untouched. Sizes and offsets are
// PDF points. Every step is logged to `log` (standard-output lines, MuPDF's warnings among them,
// plus stack traces for failed seam pages).
//
// Damaged files: pages are those the page tree really holds, whatever it claims; a file MuPDF
// repairs after opening it is stamped again, every object read first; a file MuPDF cannot read
// past is stamped from a copy libqpdf repairs in memory (never an encrypted one). The report
// says whether the input was repaired.
//
// `ctx` is the calling thread's own context; several threads may stamp at once, each with its
// own context, sink and documents. `settings` and `stamp_image` are the caller's snapshot and
// are only read. `cache`, when given, supplies artwork an earlier document with the same seal
// and settings already made.
//
// `signing`, when given, signs the output (PAdES B-B, see signing/signing.h): one signature whose
// invisible-appearance widget lies over the last whole seal, or on the last page when only the
// seam is stamped; the check then also verifies every signature of the written file. An
// encrypted input cannot be signed.
//
// Throws Error carrying the user's message (a missing or unreadable input, a PDF that needs a
// password, no seal, a seal that cannot be prepared, a failed save or check); then no file is
// written at `output_path`. Failures confined to one page are logged and the file is still
// written.
StampReport stamp_document(mupdf::Context& ctx, const std::filesystem::path& input_path,
                           const std::filesystem::path& output_path, const StampSettings& settings,
                           const SealImage& stamp_image, LogSink& log, SealCache* cache = nullptr,
                           const SigningIdentity* signing = nullptr);

}  // namespace vardelle
