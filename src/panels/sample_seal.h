#pragma once

// The sample seal the program starts with: a red ring lettered "示例印章", drawn with MuPDF's
// rasterizer and fonts, so it needs neither a display nor a GUI toolkit.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdf/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

// Side of the sample seal's square canvas, in pixels.
inline constexpr int kSampleSealSide = 200;
// Pixel size of the sample seal's lettering.
inline constexpr float kSampleSealFontPixels = 30;

// Where the sample seal looks for its font.
struct SealFontSearch {
  // Font files tried in order; the first that loads (of a collection, its first face) is taken.
  std::vector<std::filesystem::path> files;
  // Then these bare file names, looked up (recursively, in any letter case) in `font_folders`.
  std::vector<std::string> bare_names;
  std::vector<std::filesystem::path> font_folders;
  // Whether MuPDF's built-in Simplified Chinese font letters the seal when the font taken lacks
  // a glyph of it, so the seal never shows missing-glyph boxes.
  bool chinese_fallback = true;
};

// The fixed list of Windows and Linux font files, the bare names "arial.ttf" and "simsun.ttc",
// the system's font folders, and the built-in Chinese fallback.
SealFontSearch default_seal_font_search();

// The font the search settles on: the first file that loads, else the first bare name found
// that loads, else MuPDF's built-in sans-serif font. Never throws.
mupdf::Font find_seal_font(fz_context* ctx, const SealFontSearch& search);

// The seal's text and the font that draws it.
struct SealLettering {
  std::u32string text;
  mupdf::Font font;
};

// "示例印章" in `font` when it has a glyph for every character, else in the Chinese fallback
// (when allowed) if that has; "SAMPLE" likewise when neither has the Chinese; nothing when no
// font has either (the seal is then the ring alone). Never throws.
std::optional<SealLettering> choose_lettering(fz_context* ctx, mupdf::Font font,
                                              bool chinese_fallback);

// The sample seal: a 200 x 200 transparent (255, 255, 255, 0) canvas, a red ring 8 pixels wide
// inside the box (10, 10)-(190, 190), and the lettering in red, placed by its measured ink box.
// Never throws.
Raster draw_sample_seal(const SealFontSearch& search);
Raster draw_sample_seal();

}  // namespace vardelle
