#include "panels/sample_seal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "pdf/image.h"
#include "rules/paths.h"

namespace vardelle {

namespace {

namespace fs = std::filesystem;

const float kSealRed[3] = {1, 0, 0};
constexpr float kRingWidth = 8;

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<fs::path> find_in_folders(const std::string& name,
                                        const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (same_name_ignoring_case(it->path().filename().string(), name)) {
        return it->path();
      }
    }
  }
  return std::nullopt;
}

// Runs a MuPDF call that makes a font; a failure gives no font.
template <typename Make>
mupdf::Font try_font(fz_context* ctx, Make&& make) {
  fz_font* font = nullptr;
  try {
    mupdf::guarded(ctx, [&] { font = make(); });
  } catch (const Error&) {
    return {};
  }
  return {ctx, font};
}

mupdf::Font load_font_file(fz_context* ctx, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    return {};
  }
  const std::string name = utf8_text(file);
  return try_font(ctx, [&] { return fz_new_font_from_file(ctx, nullptr, name.c_str(), 0, 0); });
}

// A font can letter a text only with a real glyph for every character; glyph 0 is the
// "missing" box.
bool has_every_glyph(fz_context* ctx, const mupdf::Font& font, const std::u32string& text) {
  if (!font) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [&](char32_t ch) {
    int glyph = 0;
    try {
      mupdf::guarded(ctx, [&] { glyph = fz_encode_character(ctx, font.get(), int(ch)); });
    } catch (const Error&) {
      return false;
    }
    return glyph != 0;
  });
}

std::vector<fs::path> system_font_folders() {
  std::vector<fs::path> folders;
  const auto from_env = [](const char* name) -> std::optional<fs::path> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
      return std::nullopt;
    }
    return text_path(value);
  };
#ifdef _WIN32
  if (const auto windir = from_env("WINDIR")) {
    folders.push_back(*windir / "Fonts");
  }
  if (const auto local = from_env("LOCALAPPDATA")) {
    folders.push_back(*local / "Microsoft" / "Windows" / "Fonts");
  }
#else
  // The folders of the XDG base directories that fontconfig reads by default.
  const std::optional<fs::path> home = from_env("HOME");
  if (const auto data_home = from_env("XDG_DATA_HOME")) {
    folders.push_back(*data_home / "fonts");
  } else if (home) {
    folders.push_back(*home / ".local" / "share" / "fonts");
  }
  if (home) {
    folders.push_back(*home / ".fonts");
  }
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs =
      data_dirs != nullptr && *data_dirs != '\0' ? data_dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (end > start) {
      folders.push_back(text_path(dirs.substr(start, end - start)) / "fonts");
    }
    start = end + 1;
  }
#endif
  return folders;
}

// The lettering's glyphs as outlines, with the reference point (the left end of the ascender
// line) at the origin and y growing downwards, and the box of their ink.
struct LaidOutText {
  std::vector<mupdf::Path> glyphs;
  fz_rect ink = fz_empty_rect;
};

LaidOutText lay_out(fz_context* ctx, const SealLettering& lettering) {
  fz_font* font = lettering.font.get();
  const float size = kSampleSealFontPixels;
  LaidOutText laid_out;
  float baseline = 0;
  mupdf::guarded(ctx, [&] { baseline = fz_font_ascender(ctx, font) * size; });
  float pen = 0;
  for (const char32_t ch : lettering.text) {
    fz_path* outline = nullptr;
    mupdf::guarded(ctx, [&] {
      const int glyph = fz_encode_character(ctx, font, int(ch));
      outline =
          fz_outline_glyph(ctx, font, glyph, fz_make_matrix(size, 0, 0, -size, pen, baseline));
      pen += fz_advance_glyph(ctx, font, glyph, 0) * size;
    });
    mupdf::Path path(ctx, outline);
    if (path) {
      laid_out.ink =
          fz_union_rect(laid_out.ink, fz_bound_path(ctx, path.get(), nullptr, fz_identity));
      laid_out.glyphs.push_back(std::move(path));
    }
  }
  return laid_out;
}

void add_circle(fz_context* ctx, fz_path* path, float radius) {
  // Four Bezier quarters.
  constexpr float kCentre = kSampleSealSide / 2;
  const float handle = radius * 0.5522847498f;
  fz_moveto(ctx, path, kCentre + radius, kCentre);
  fz_curveto(ctx, path, kCentre + radius, kCentre + handle, kCentre + handle, kCentre + radius,
             kCentre, kCentre + radius);
  fz_curveto(ctx, path, kCentre - handle, kCentre + radius, kCentre - radius, kCentre + handle,
             kCentre - radius, kCentre);
  fz_curveto(ctx, path, kCentre - radius, kCentre - handle, kCentre - handle, kCentre - radius,
             kCentre, kCentre - radius);
  fz_curveto(ctx, path, kCentre + handle, kCentre - radius, kCentre + radius, kCentre - handle,
             kCentre + radius, kCentre);
  fz_closepath(ctx, path);
}

// The ring as the area between two circles, filled even-odd: its outer edge lies on the box
// (10, 10)-(190, 190). Filling is a good deal cheaper than stroking a circle of that width.
fz_path* new_ring(fz_context* ctx) {
  fz_path* ring = fz_new_path(ctx);
  add_circle(ctx, ring, 90);
  add_circle(ctx, ring, 90 - kRingWidth);
  return ring;
}

// Paints the ring and the `count` glyph outlines, moved by `offset`, in red onto `canvas`.
void paint(fz_context* ctx, fz_pixmap* canvas, const fz_path* const* glyphs, std::size_t count,
           fz_matrix offset) {
  fz_device* device = nullptr;
  fz_path* ring = nullptr;
  fz_var(device);
  fz_var(ring);
  fz_try(ctx) {
    device = fz_new_draw_device(ctx, fz_identity, canvas);
    ring = new_ring(ctx);
    fz_fill_path(ctx, device, ring, 1, fz_identity, fz_device_rgb(ctx), kSealRed, 1,
                 fz_default_color_params);
    for (std::size_t i = 0; i < count; ++i) {
      fz_fill_path(ctx, device, glyphs[i], 0, offset, fz_device_rgb(ctx), kSealRed, 1,
                   fz_default_color_params);
    }
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_path(ctx, ring);
    fz_drop_device(ctx, device);
  }
  fz_catch(ctx) {
    mupdf::throw_caught(ctx);
  }
}

Raster draw_seal(fz_context* ctx, const SealFontSearch& search) {
  fz_pixmap* made = nullptr;
  mupdf::guarded(ctx, [&] {
    made = fz_new_pixmap(ctx, fz_device_rgb(ctx), kSampleSealSide, kSampleSealSide, nullptr, 1);
    fz_clear_pixmap(ctx, made);
  });
  const mupdf::Pixmap canvas(ctx, made);

  LaidOutText text;
  try {
    if (const auto lettering =
            choose_lettering(ctx, find_seal_font(ctx, search), search.chinese_fallback)) {
      text = lay_out(ctx, *lettering);
    }
  } catch (const Error&) {
    // A lettering that cannot be laid out leaves the ring alone.
    text = {};
  }
  fz_matrix offset = fz_identity;
  if (!fz_is_empty_rect(text.ink)) {
    // Centred by the ink box's size only: its left and top offsets are not subtracted, so the
    // ink sits that far right of and below the exact centre.
    offset = fz_translate((kSampleSealSide - (text.ink.x1 - text.ink.x0)) / 2,
                          (kSampleSealSide - (text.ink.y1 - text.ink.y0)) / 2);
  }
  std::vector<const fz_path*> outlines;
  for (const mupdf::Path& glyph : text.glyphs) {
    outlines.push_back(glyph.get());
  }
  try {
    paint(ctx, canvas.get(), outlines.data(), outlines.size(), offset);
  } catch (const Error&) {
    fz_clear_pixmap(ctx, canvas.get());
  }
  // Fully transparent pixels keep the canvas's own transparent white.
  return mupdf::pixmap_to_raster(ctx, canvas.get(), 255);
}

}  // namespace

SealFontSearch default_seal_font_search() {
  SealFontSearch search;
  search.files = {
      "C:/Windows/Fonts/msyh.ttc",
      "C:/Windows/Fonts/simhei.ttf",
      "C:/Windows/Fonts/simsun.ttc",
      "C:/Windows/Fonts/arial.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
  };
  search.bare_names = {"arial.ttf", "simsun.ttc"};
  search.font_folders = system_font_folders();
  return search;
}

mupdf::Font find_seal_font(fz_context* ctx, const SealFontSearch& search) {
  for (const fs::path& file : search.files) {
    if (mupdf::Font font = load_font_file(ctx, file)) {
      return font;
    }
  }
  for (const std::string& name : search.bare_names) {
    if (const auto file = find_in_folders(name, search.font_folders)) {
      if (mupdf::Font font = load_font_file(ctx, *file)) {
        return font;
      }
    }
  }
  return try_font(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); });
}

std::optional<SealLettering> choose_lettering(fz_context* ctx, mupdf::Font font,
                                              bool chinese_fallback) {
  mupdf::Font fallback;
  if (chinese_fallback) {
    fallback = try_font(ctx, [&] { return fz_new_cjk_font(ctx, FZ_ADOBE_GB); });
  }
  for (const std::u32string text : {U"示例印章", U"SAMPLE"}) {
    if (has_every_glyph(ctx, font, text)) {
      return SealLettering{text, std::move(font)};
    }
    if (has_every_glyph(ctx, fallback, text)) {
      return SealLettering{text, std::move(fallback)};
    }
  }
  return std::nullopt;
}

Raster draw_sample_seal(const SealFontSearch& search) {
  try {
    const mupdf::Context context = mupdf::Context::independent();
    return draw_seal(context.get(), search);
  } catch (const Error&) {
    // Without MuPDF the seal is a blank canvas, still a valid seal.
    Raster blank(kSampleSealSide, kSampleSealSide);
    for (std::size_t i = 0; i < blank.rgba.size(); i += 4) {
      std::memset(&blank.rgba[i], 255, 3);
    }
    return blank;
  }
}

Raster draw_sample_seal() {
  return draw_sample_seal(default_seal_font_search());
}

}  // namespace vardelle
