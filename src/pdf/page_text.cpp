#include "pdf/page_text.h"

#include "pdf/mupdf.h"
#include "rules/keyword_match.h"

namespace vardelle {
namespace {

using StextPage = mupdf::Owned<fz_stext_page, fz_drop_stext_page>;

// Blanks carry no meaning for matching: MuPDF is asked not to invent spaces. Characters off the
// page are dropped here, from the boxes MuPDF gives anyway, rather than by MuPDF's clipping,
// which bounds every glyph's outline once more.
constexpr int kTextFlags = FZ_STEXT_INHIBIT_SPACES;

PageText collect(const fz_stext_page& page) {
  PageText text;
  for (const fz_stext_block* block = page.first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) {
      continue;
    }
    for (const fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (const fz_stext_char* c = line->first_char; c != nullptr; c = c->next) {
        const fz_rect box = fz_rect_from_quad(c->quad);
        const fz_rect& shown = page.mediabox;
        if (box.x1 <= shown.x0 || box.x0 >= shown.x1 || box.y1 <= shown.y0 || box.y0 >= shown.y1) {
          continue;
        }
        text.characters += char32_t(c->c);
        text.boxes.push_back(box);
      }
    }
  }
  return text;
}

}  // namespace

PageText page_text(fz_context* ctx, pdf_document* doc, pdf_obj* page,
                   const PageGeometry& geometry) {
  fz_stext_page* made = nullptr;
  mupdf::guarded(ctx, [&] { made = fz_new_stext_page(ctx, geometry.page_rect); });
  const StextPage text(ctx, made);
  mupdf::guarded(ctx, [&] {
    fz_stext_options options{};
    options.flags = kTextFlags;
    fz_device* device = fz_new_stext_device(ctx, made, &options);
    pdf_processor* processor = nullptr;
    fz_var(processor);
    fz_try(ctx) {
      // The page's content run as a viewer runs it, but through the unrotated page's matrix.
      pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
      pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
      // A page without content (a blank page) has no text, and no warning is due.
      if (contents != nullptr) {
        processor =
            pdf_new_run_processor(ctx, device, geometry.ctm, "View", nullptr, nullptr, nullptr);
        pdf_process_contents(ctx, processor, doc, resources, contents, nullptr);
        pdf_close_processor(ctx, processor);
      }
      fz_close_device(ctx, device);
    }
    fz_always(ctx) {
      pdf_drop_processor(ctx, processor);
      fz_drop_device(ctx, device);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
  return collect(*text.get());
}

PageText displayed_page_text(fz_context* ctx, fz_page* page) {
  fz_stext_page* made = nullptr;
  mupdf::guarded(ctx, [&] {
    fz_stext_options options{};
    options.flags = kTextFlags;
    made = fz_new_stext_page_from_page(ctx, page, &options);
  });
  const StextPage text(ctx, made);
  return collect(*text.get());
}

std::optional<fz_rect> keyword_box(const PageText& text, std::string_view keyword) {
  const std::optional<TextRange> found = find_last(text.characters, code_points(keyword));
  if (!found) {
    return std::nullopt;
  }
  fz_rect box = fz_empty_rect;
  for (std::size_t i = found->begin; i < found->end; ++i) {
    if (!is_blank(text.characters[i])) {
      box = fz_union_rect(box, text.boxes[i]);
    }
  }
  return box;
}

}  // namespace vardelle
