#pragma once

// Builds test PDFs with MuPDF and reads stamped outputs back by rendering them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/mupdf.h"
#include "rules/raster.h"

namespace vardelle::test {

inline constexpr fz_rect kA4{0, 0, 595, 842};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Colours of the test page fill and of the test seal's opaque parts.
inline constexpr Rgb kPageColour{255, 255, 153};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};

// Within a few levels on each channel (edges of anti-aliased shapes aside, renders are exact).
bool near(const Rgb& a, const Rgb& b);

// A 150 x 150 seal: top half red with a blue 25 x 25 block in its top-left corner, bottom half
// green, and a transparent 50 x 50 window in the middle. Asymmetric, so a flipped or turned
// seal shows.
Raster test_seal();

// Content that fills `box` (PDF space) with kPageColour and writes a line of text in font /F1.
std::string page_content(fz_rect box);

// Content MuPDF takes long to draw: `fills` rectangles, each covering the whole of `box` (PDF
// space), in changing colours, the last one kPageColour. Each is one path operation, and MuPDF
// checks between operations whether a drawing is abandoned.
std::string slow_content(fz_rect box, int fills);

// A PDF under construction; its pages get content from page_content unless given their own.
class PdfBuilder {
 public:
  explicit PdfBuilder(mupdf::Context& ctx);

  fz_context* ctx() const { return ctx_; }
  pdf_document* doc() const { return doc_.get(); }
  mupdf::Document& document() { return doc_; }

  // Adds a page at the end; returns its dictionary (borrowed). The page gets its own
  // resources (font /F1) when `own_resources`.
  pdf_obj* add_page(fz_rect media_box = kA4, std::optional<std::string> content = std::nullopt,
                    bool own_resources = true);
  pdf_obj* page(int index) const;
  // A resources dictionary holding font /F1, as a new indirect object.
  mupdf::Obj new_resources();
  // A stream holding `content`, as a new indirect object.
  mupdf::Obj new_stream(const std::string& content);
  pdf_obj* pages_root() const;
  // Names MuPDF's built-in Chinese font (Adobe-GB1, UTF-16 encoded, not embedded) /F2 in the
  // resources of `page`, a page add_page made with resources of its own. The font is added to
  // the document once.
  void use_cjk_font(pdf_obj* page);
  // Names a one-pixel grey image /Im1 in the resources of `page`, as use_cjk_font names the font.
  void use_image(pdf_obj* page);

  void save(const std::filesystem::path& path,
            const pdf_write_options& options = pdf_default_write_options);

 private:
  fz_context* ctx_;
  mupdf::Document doc_;
  mupdf::Obj cjk_font_;
  mupdf::Obj image_;
};

// A line of `text` in font /F2 (use_cjk_font), black, `size` points, its baseline starting at
// (x, y) in PDF space.
std::string cjk_line(std::u32string_view text, double x, double y, double size);
// How far the built-in Chinese font's glyph for `c` reaches, and its ascender and descender, in
// ems: what MuPDF measures a character of its text by.
double cjk_advance(mupdf::Context& ctx, char32_t c);
std::pair<double, double> cjk_ascender_descender(mupdf::Context& ctx);

// Gives `page` content no seal can be drawn over: an array of streams (which is never drawn as
// stored) holding more than a page's content may (kHeldContent) of white space before its own
// content. Save the document with compressed_writing().
void make_unsealable(PdfBuilder& pdf, pdf_obj* page);
// Write options that compress every stream.
pdf_write_options compressed_writing();

// A page rendered as displayed (rotation and boxes applied), RGB; at zoom 1 unless told.
struct Render {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const;
};

Render render_page(mupdf::Context& ctx, const std::filesystem::path& path, int page_index,
                   float zoom = 1);

// Where a point of the unrotated page (points, top-left origin) is displayed once the page's
// rotation turns it clockwise.
std::pair<double, double> displayed(double x, double y, double width, double height, int rotation);

// The displayed pixel box covering a rectangle of the unrotated page, grown by 2 pixels for
// anti-aliased edges.
fz_irect displayed_box(fz_rect rect, double width, double height, int rotation);

// Pixels that differ between two renders of the same size outside the box [x0, x1) x [y0, y1).
int differences_outside(const Render& a, const Render& b, fz_irect excluded);

struct PdfFacts {
  int pages = 0;
  int image_objects = 0;          // objects with /Subtype /Image (soft masks included)
  std::vector<int> image_widths;  // each one's /Width, in object order
  std::vector<std::optional<int>> own_rotation;  // each page's own /Rotate, if it has one
  std::vector<int> displayed_rotation;           // as inherited, in degrees
  bool encrypted = false;
};

PdfFacts read_facts(mupdf::Context& ctx, const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, making its folder first.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace vardelle::test
