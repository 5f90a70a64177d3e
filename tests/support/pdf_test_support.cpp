/*
 * Builds test PDFs with MuPDF and reads saved files back as pixels or as counts of pages, images
 * and rotations. PdfBuilder creates a document and appends pages. Each page gets a content stream
 * and, optionally, an /F1 resources dictionary, both as new indirect objects. The CJK font and the
 * image are cached, so each is added to the document once however many pages name it. After save,
 * render_page with differences_outside, or read_facts, checks the result. MuPDF calls run inside
 * guarded, and the fz_try blocks drop their temporaries in fz_always before rethrowing.
 */
#include "support/pdf_test_support.h"

#include "pdf/content_balance.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace vardelle::test {

using mupdf::guarded;
namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool near(const Rgb& a, const Rgb& b) {
  // Tolerance of 6 levels per channel: (255, 0, 0) is near (250, 5, 3) but not near (248, 0, 0).
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

Raster test_seal() {
  Raster seal(150, 150);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) {
      std::uint8_t* p = seal.pixel(x, y);
      // The conditional binds so that blue needs both y < 25 and x < 25; otherwise rows above 75
      // are red and the rest green. So (10, 10) is blue, (30, 10) is red and (10, 80) is green.
      const Rgb c = y < 25 && x < 25 ? kBlue : y < 75 ? kRed : kGreen;
      const bool window = x >= 50 && x < 100 && y >= 50 && y < 100;
      p[0] = std::uint8_t(c.r);
      p[1] = std::uint8_t(c.g);
      p[2] = std::uint8_t(c.b);
      // Alpha is 0 for columns and rows 50 to 99, so the window straddles the red/green boundary
      // at row 75.
      p[3] = window ? 0 : 255;
    }
  }
  return seal;
}

std::string page_content(fz_rect box) {
  // The re operator takes origin, width and height, so the box corners become a width and a
  // height. The text starts 72 points right of the left edge and 100 below the top. For kA4 this
  // gives "0 0 595 842 re" and "72 742 Td".
  return fmt::format("q 1 1 0.6 rg {} {} {} {} re f Q BT /F1 24 Tf {} {} Td (Vardelle) Tj ET\n",
                     box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, box.x0 + 72, box.y1 - 100);
}

std::string slow_content(fz_rect box, int fills) {
  std::string content;
  for (int i = 0; i < fills; ++i) {
    const bool last = i + 1 == fills;
    // Colours cycle with periods 7, 11 and 13 so neighbouring fills differ. The last fill is 1 1
    // 0.6, which is kPageColour, since 0.6 × 255 = 153. With fills = 0 the content is empty.
    content += fmt::format("{:.3f} {:.3f} {:.3f} rg {} {} {} {} re f\n", last ? 1.0 : (i % 7) / 7.0,
                           last ? 1.0 : (i % 11) / 11.0, last ? 0.6 : (i % 13) / 13.0, box.x0,
                           box.y0, box.x1 - box.x0, box.y1 - box.y0);
  }
  return content;
}

PdfBuilder::PdfBuilder(mupdf::Context& ctx) : ctx_(ctx.get()) {
  pdf_document* doc = nullptr;
  // The raw pointer is wrapped only after guarded returns, so a failed creation never reaches
  // mupdf::Document.
  guarded(ctx_, [&] { doc = pdf_create_document(ctx_); });
  doc_ = mupdf::Document(ctx_, doc);
}

mupdf::Obj PdfBuilder::new_resources() {
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] {
    // Font /F1 is a standard Type1 Helvetica dictionary with nothing embedded. pdf_add_object_drop
    // stores res and drops the local reference, leaving ref as the indirect reference.
    pdf_obj* res = pdf_new_dict(ctx_, doc(), 1);
    pdf_obj* fonts = pdf_dict_put_dict(ctx_, res, PDF_NAME(Font), 1);
    pdf_obj* font = pdf_dict_puts_dict(ctx_, fonts, "F1", 3);
    pdf_dict_put(ctx_, font, PDF_NAME(Type), PDF_NAME(Font));
    pdf_dict_put(ctx_, font, PDF_NAME(Subtype), PDF_NAME(Type1));
    pdf_dict_put_name(ctx_, font, PDF_NAME(BaseFont), "Helvetica");
    ref = pdf_add_object_drop(ctx_, doc(), res);
  });
  return mupdf::Obj(ctx_, ref);
}

mupdf::Obj PdfBuilder::new_stream(const std::string& content) {
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] {
    fz_buffer* buf =
        fz_new_buffer_from_copied_data(ctx_, (const unsigned char*)content.data(), content.size());
    // The buffer is a copy of content, and fz_always drops this reference whether or not the
    // stream is added.
    fz_try(ctx_) {
      ref = pdf_add_stream(ctx_, doc(), buf, nullptr, 0);
    }
    fz_always(ctx_) {
      fz_drop_buffer(ctx_, buf);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  return mupdf::Obj(ctx_, ref);
}

void PdfBuilder::use_cjk_font(pdf_obj* page) {
  // The font object is made on the first call only; later calls reuse cjk_font_ and just add the
  // /F2 entry.
  if (!cjk_font_) {
    pdf_obj* ref = nullptr;
    guarded(ctx_, [&] {
      fz_font* font = fz_new_cjk_font(ctx_, FZ_ADOBE_GB);
      fz_try(ctx_) {
        ref = pdf_add_cjk_font(ctx_, doc(), font, FZ_ADOBE_GB, 0, 0);
      }
      fz_always(ctx_) {
        fz_drop_font(ctx_, font);
      }
      fz_catch(ctx_) {
        fz_rethrow(ctx_);
      }
    });
    cjk_font_ = mupdf::Obj(ctx_, ref);
  }
  guarded(ctx_, [&] {
    // This needs the page's own Resources/Font dictionary, which add_page makes when own_resources
    // is set.
    pdf_obj* fonts = pdf_dict_getp(ctx_, page, "Resources/Font");
    pdf_dict_puts(ctx_, fonts, "F2", cjk_font_.get());
  });
}

void PdfBuilder::use_image(pdf_obj* page) {
  if (!image_) {
    pdf_obj* ref = nullptr;
    guarded(ctx_, [&] {
      // A 1 × 1 grey pixmap without alpha, cleared to 0x80 below.
      fz_pixmap* pixels = fz_new_pixmap(ctx_, fz_device_gray(ctx_), 1, 1, nullptr, 0);
      fz_image* image = nullptr;
      // fz_var keeps image's assigned value visible in fz_always after an error jumps out of
      // fz_try.
      fz_var(image);
      fz_try(ctx_) {
        fz_clear_pixmap_with_value(ctx_, pixels, 0x80);
        image = fz_new_image_from_pixmap(ctx_, pixels, nullptr);
        ref = pdf_add_image(ctx_, doc(), image);
      }
      fz_always(ctx_) {
        fz_drop_image(ctx_, image);
        fz_drop_pixmap(ctx_, pixels);
      }
      fz_catch(ctx_) {
        fz_rethrow(ctx_);
      }
    });
    image_ = mupdf::Obj(ctx_, ref);
  }
  guarded(ctx_, [&] {
    pdf_obj* resources = pdf_dict_get(ctx_, page, PDF_NAME(Resources));
    // pdf_dict_put_dict puts a new /XObject dictionary on each call, so /Im1 is its only entry
    // afterwards.
    pdf_obj* xobjects = pdf_dict_put_dict(ctx_, resources, PDF_NAME(XObject), 1);
    pdf_dict_puts(ctx_, xobjects, "Im1", image_.get());
  });
}

std::string cjk_line(std::u32string_view text, double x, double y, double size) {
  std::string hex;
  for (const char32_t c : text) {
    // Each character becomes four hex digits, so U+4E2D is written as <4E2D>.
    hex += fmt::format("{:04X}", unsigned(c));
  }
  return fmt::format("BT 0 g /F2 {} Tf {} {} Td <{}> Tj ET\n", size, x, y, hex);
}

double cjk_advance(mupdf::Context& ctx, char32_t c) {
  fz_context* context = ctx.get();
  double advance = 0;
  guarded(context, [&] {
    fz_font* font = fz_new_cjk_font(context, FZ_ADOBE_GB);
    fz_try(context) {
      // The character is mapped to a glyph first. The advance is for horizontal writing (mode 0)
      // at unit size, so it is in ems. A fresh font is made and dropped on every call.
      advance = fz_advance_glyph(context, font, fz_encode_character(context, font, int(c)), 0);
    }
    fz_always(context) {
      fz_drop_font(context, font);
    }
    fz_catch(context) {
      fz_rethrow(context);
    }
  });
  return advance;
}

std::pair<double, double> cjk_ascender_descender(mupdf::Context& ctx) {
  fz_context* context = ctx.get();
  double ascender = 0;
  double descender = 0;
  guarded(context, [&] {
    fz_font* font = fz_new_cjk_font(context, FZ_ADOBE_GB);
    ascender = fz_font_ascender(context, font);
    descender = fz_font_descender(context, font);
    fz_drop_font(context, font);
  });
  return {ascender, descender};
}

pdf_obj* PdfBuilder::add_page(fz_rect media_box, std::optional<std::string> content,
                              bool own_resources) {
  // Resources and stream are made before the page dictionary, so the dictionary refers to existing
  // indirect objects.
  mupdf::Obj resources = own_resources ? new_resources() : mupdf::Obj();
  mupdf::Obj stream = new_stream(content ? *content : page_content(media_box));
  pdf_obj* page = nullptr;
  guarded(ctx_, [&] {
    pdf_obj* dict = pdf_new_dict(ctx_, doc(), 5);
    fz_try(ctx_) {
      pdf_dict_put(ctx_, dict, PDF_NAME(Type), PDF_NAME(Page));
      pdf_dict_put_rect(ctx_, dict, PDF_NAME(MediaBox), media_box);
      if (resources) {
        pdf_dict_put(ctx_, dict, PDF_NAME(Resources), resources.get());
      }
      pdf_dict_put(ctx_, dict, PDF_NAME(Contents), stream.get());
      // The dictionary becomes an indirect object and is inserted at the end (-1). The reference
      // is resolved to the stored dictionary and then dropped. The returned pointer is therefore
      // borrowed from the document, and dict's own reference is released in fz_always.
      pdf_obj* ref = pdf_add_object(ctx_, doc(), dict);
      pdf_insert_page(ctx_, doc(), -1, ref);
      page = pdf_resolve_indirect(ctx_, ref);
      pdf_drop_obj(ctx_, ref);
    }
    fz_always(ctx_) {
      pdf_drop_obj(ctx_, dict);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  return page;
}

// index counts from 0, in page order.
pdf_obj* PdfBuilder::page(int index) const {
  pdf_obj* page = nullptr;
  guarded(ctx_, [&] { page = pdf_lookup_page_obj(ctx_, doc(), index); });
  return page;
}

pdf_obj* PdfBuilder::pages_root() const {
  pdf_obj* root = nullptr;
  guarded(ctx_, [&] { root = pdf_dict_getp(ctx_, pdf_trailer(ctx_, doc()), "Root/Pages"); });
  return root;
}

void PdfBuilder::save(const fs::path& path, const pdf_write_options& options) {
  const std::string name = path.string();
  guarded(ctx_, [&] { pdf_save_document(ctx_, doc(), name.c_str(), &options); });
}

Rgb Render::at(int x, int y) const {
  // Pixels are row-major and tightly packed at 3 bytes each, as render_page copies them. With
  // width 595, pixel (2, 1) starts at (1 × 595 + 2) × 3 = 1791.
  const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

Render render_page(mupdf::Context& ctx, const fs::path& path, int page_index, float zoom) {
  fz_context* c = ctx.get();
  const std::string name = path.string();
  fz_pixmap* handle = nullptr;
  guarded(c, [&] {
    fz_document* doc = fz_open_document(c, name.c_str());
    fz_try(c) {
      // Zoom scales both axes, and alpha 0 gives exactly three components per pixel. The document
      // is dropped in fz_always once the pixmap exists.
      handle = fz_new_pixmap_from_page_number(c, doc, page_index, fz_scale(zoom, zoom),
                                              fz_device_rgb(c), 0);
    }
    fz_always(c) {
      fz_drop_document(c, doc);
    }
    fz_catch(c) {
      fz_rethrow(c);
    }
  });
  mupdf::Pixmap pixmap(c, handle);
  Render render;
  render.width = fz_pixmap_width(c, handle);
  render.height = fz_pixmap_height(c, handle);
  const int stride = int(fz_pixmap_stride(c, handle));
  const unsigned char* samples = fz_pixmap_samples(c, handle);
  // The pixmap's stride can exceed width × 3, so only width × 3 bytes of each row are copied,
  // leaving rgb without padding.
  for (int y = 0; y < render.height; ++y) {
    render.rgb.insert(render.rgb.end(), samples + std::size_t(y) * stride,
                      samples + std::size_t(y) * stride + std::size_t(render.width) * 3);
  }
  return render;
}

std::pair<double, double> displayed(double x, double y, double width, double height, int rotation) {
  // width and height are the unrotated page's. On a 595 × 842 page turned 90, the point (100, 50)
  // shows at (842 − 50, 100) = (792, 100). Rotations other than 90, 180 and 270 leave the point
  // unchanged.
  switch (rotation) {
    case 90:
      return {height - y, x};
    case 180:
      return {width - x, height - y};
    case 270:
      return {y, width - x};
    default:
      return {x, y};
  }
}

fz_irect displayed_box(fz_rect rect, double width, double height, int rotation) {
  const auto [ax, ay] = displayed(rect.x0, rect.y0, width, height, rotation);
  const auto [bx, by] = displayed(rect.x1, rect.y1, width, height, rotation);
  // Corners are ordered after rotation and truncated to int, then grown by 2. The rect (10,
  // 20)–(30, 40) at rotation 0 gives {8, 18, 32, 42}.
  return {int(std::min(ax, bx)) - 2, int(std::min(ay, by)) - 2, int(std::max(ax, bx)) + 2,
          int(std::max(ay, by)) + 2};
}

int differences_outside(const Render& a, const Render& b, fz_irect excluded) {
  // -1 marks renders of different sizes, so it cannot be mistaken for a count of zero.
  if (a.width != b.width || a.height != b.height) {
    return -1;
  }
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const bool inside =
          x >= excluded.x0 && x < excluded.x1 && y >= excluded.y0 && y < excluded.y1;
      // Pixels are compared exactly, not with near.
      if (!inside && a.at(x, y) != b.at(x, y)) {
        ++count;
      }
    }
  }
  return count;
}

PdfFacts read_facts(mupdf::Context& ctx, const fs::path& path) {
  fz_context* c = ctx.get();
  const std::string name = path.string();
  pdf_document* handle = nullptr;
  guarded(c, [&] { handle = pdf_open_document(c, name.c_str()); });
  mupdf::Document doc(c, handle);
  PdfFacts facts;
  int objects = 0;
  guarded(c, [&] {
    facts.pages = pdf_count_pages(c, handle);
    objects = pdf_xref_len(c, handle);
    facts.encrypted = pdf_dict_get(c, pdf_trailer(c, handle), PDF_NAME(Encrypt)) != nullptr;
  });
  // Object 0 is the free list head, so numbering starts at 1 and runs to the xref length.
  for (int num = 1; num < objects; ++num) {
    bool image = false;
    int width = 0;
    guarded(c, [&] {
      pdf_obj* obj = pdf_load_object(c, handle, num);
      // Any object whose /Subtype is /Image counts; a missing /Width reads as 0.
      image = pdf_name_eq(c, pdf_dict_get(c, obj, PDF_NAME(Subtype)), PDF_NAME(Image));
      width = pdf_dict_get_int(c, obj, PDF_NAME(Width));
      pdf_drop_obj(c, obj);
    });
    if (image) {
      ++facts.image_objects;
      facts.image_widths.push_back(width);
    }
  }
  for (int i = 0; i < facts.pages; ++i) {
    pdf_obj* own = nullptr;
    int inherited = 0;
    guarded(c, [&] {
      pdf_obj* page = pdf_lookup_page_obj(c, handle, i);
      // own is the page dictionary's own entry. The inherited value also looks up the page tree
      // and reads 0 when no /Rotate is found.
      own = pdf_dict_get(c, page, PDF_NAME(Rotate));
      inherited = pdf_to_int(c, pdf_dict_get_inheritable(c, page, PDF_NAME(Rotate)));
    });
    facts.own_rotation.push_back(own != nullptr ? std::optional<int>(pdf_to_int(c, own))
                                                : std::nullopt);
    facts.displayed_rotation.push_back(inherited);
  }
  return facts;
}

TempDir::TempDir() {
  std::random_device random;
  // Two random 32-bit values give a 16-hex-digit folder name.
  path_ = fs::temp_directory_path() / fmt::format("vardelle-test-{:08x}{:08x}", random(), random());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vardelle::test

namespace vardelle::test {

void make_unsealable(PdfBuilder& pdf, pdf_obj* page) {
  // The padding is kHeldContent + 1 spaces, one more than a page's content may hold.
  const mupdf::Obj padding = pdf.new_stream(std::string(kHeldContent + 1, ' '));
  fz_context* ctx = pdf.ctx();
  mupdf::guarded(ctx, [&] {
    // The padding comes first, then the page's previous /Contents. The array is stored in the
    // page, so the local reference is dropped in fz_always.
    pdf_obj* contents = pdf_new_array(ctx, pdf.doc(), 2);
    fz_try(ctx) {
      pdf_array_push(ctx, contents, padding.get());
      pdf_array_push(ctx, contents, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
      pdf_dict_put(ctx, page, PDF_NAME(Contents), contents);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, contents);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
}

pdf_write_options compressed_writing() {
  // Starts from the defaults and changes only compression.
  pdf_write_options options = pdf_default_write_options;
  options.do_compress = 1;
  return options;
}

}  // namespace vardelle::test
