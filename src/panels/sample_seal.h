#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QRawFont>
#include <QString>
#include <QStringList>

#include "rules/raster.h"

namespace vardelle {

// Side of the sample seal's square canvas, in pixels.
inline constexpr int kSampleSealSide = 200;
// Pixel size of the sample seal's lettering.
inline constexpr double kSampleSealFontPixels = 30;

// Where the sample seal looks for its font.
struct SealFontSearch {
  // Font files tried in order; the first that loads (of a collection, its first face) is taken.
  std::vector<std::filesystem::path> files;
  // Then these bare file names, looked up (recursively) in `font_folders`.
  std::vector<std::string> bare_names;
  std::vector<std::filesystem::path> font_folders;
  // Installed families that can letter the seal when the font taken lacks a glyph of it,
  // in order of preference.
  QStringList fallback_families;
};

// The fixed list of Windows and Linux font files, the bare names "arial.ttf" and "simsun.ttc",
// the system's font folders, and every installed family that writes Simplified Chinese (those
// named as Simplified Chinese variants first). Needs a QGuiApplication.
SealFontSearch default_seal_font_search();

// The font the search settles on at kSampleSealFontPixels: the first file that loads, else the
// first bare name found that loads, else the application's default font.
QRawFont find_seal_font(const SealFontSearch& search);

// The seal's text and the font that draws it.
struct SealLettering {
  QString text;
  QRawFont font;
};

// "示例印章" in `font` when it has a glyph for every character, else in the first of
// `fallback_families` that has; "SAMPLE" likewise when no font has the Chinese; nothing when
// no font has either (the seal is then the ring alone). Never draws a missing-glyph box.
std::optional<SealLettering> choose_lettering(const QRawFont& font,
                                              const QStringList& fallback_families);

// The sample seal: a 200 x 200 transparent canvas, a red ring 8 pixels wide inside the box
// (10, 10)-(190, 190), and the lettering in red, placed by its measured ink box. Needs a
// QGuiApplication (the offscreen platform will do); never throws.
Raster draw_sample_seal(const SealFontSearch& search);
Raster draw_sample_seal();

// Decodes an image file (PNG, JPEG, BMP, GIF, first frame; any format Qt reads) into straight
// RGBA; an image without alpha becomes fully opaque. Throws Error with the decoder's message.
Raster load_seal_image(const std::filesystem::path& file);

// The pixels load_seal_image gives for a PNG file, decoded without Qt (no QGuiApplication
// needed); nothing when the file cannot be read, is not PNG data or does not decode, so the
// caller can leave it to load_seal_image and its messages. Never throws Error.
std::optional<Raster> load_png_seal(const std::filesystem::path& file);

}  // namespace vardelle
