#pragma once

// A second reader for damaged files: qpdf recovers from damage MuPDF does not read past (a broken
// object, an invalid dictionary key) and writes a sound file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vardelle {

// The PDF file at `path` read by qpdf, recovering what it can, and written again in memory as a
// sound PDF; nothing is written to disk. Nothing when qpdf cannot read it either, or when the
// file is encrypted (a password-protected file is never rewritten). Never throws.
std::optional<std::vector<std::uint8_t>> repair_with_qpdf(const std::filesystem::path& path);

}  // namespace vardelle
