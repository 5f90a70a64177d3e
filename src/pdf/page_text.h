#pragma once

// A page's text with where each character stands, for finding a keyword on it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mupdf/pdf.h>

#include "pdf/page_geometry.h"

namespace vardelle {

// The characters a page shows, in the order MuPDF reads them, each with its box (points).
struct PageText {
  std::u32string characters;
  std::vector<fz_rect> boxes;  // one per character
};

// The text of `page` (a page dictionary of `doc`, borrowed), boxes in the page space of
// `geometry` (its rotation taken as 0, as stamping places the seal); characters wholly outside
// the page's visible box are left out. A page of images only has no text. The page is only
// read. Throws Error with MuPDF's message.
PageText page_text(fz_context* ctx, pdf_document* doc, pdf_obj* page, const PageGeometry& geometry);

// The text of a loaded page, boxes on the page as displayed (rotation applied, origin at its
// top-left). Throws Error with MuPDF's message.
PageText displayed_page_text(fz_context* ctx, fz_page* page);

// The box around the last occurrence of `keyword` (UTF-8) in `text`, matched as find_last
// matches; nothing when it does not occur.
std::optional<fz_rect> keyword_box(const PageText& text, std::string_view keyword);

}  // namespace vardelle
