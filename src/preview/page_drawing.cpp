#include "preview/page_drawing.h"

#include "preview/fit.h"
#include "rules/error.h"

namespace vardelle {

std::optional<PageDrawing> draw_preview_page(PreviewDocument& document, const DrawRequest& request,
                                             PreparedSeal& prepared_seal, mupdf::Cookie& cookie) {
  const fz_rect page = document.page_size(request.page_index);
  const double page_width = page.x1 - page.x0;
  const double page_height = page.y1 - page.y0;
  if (!(page_width > 0 && page_height > 0)) {
    throw Error("the page has no size");
  }
  PageDrawing drawing;
  drawing.page_index = request.page_index;
  drawing.density = request.density;
  drawing.zoom = effective_zoom(request.canvas_width, request.canvas_height, page_width,
                                page_height, request.manual_zoom);
  // On a scaled screen the page is drawn at the screen's own pixel density and shown at its size
  // in layout pixels, so it stays sharp; at a density of 1 nothing changes.
  const double pixel_zoom = drawing.zoom * request.density;
  try {
    document.render(request.page_index, pixel_zoom, drawing.image, cookie.get());
  } catch (const Error&) {
    // An abandoned drawing may end in MuPDF's error; it is no failure of the page.
    if (cookie.abandoned()) {
      return std::nullopt;
    }
    throw;
  }
  // Preparing the seal is the next long step; a drawing abandoned by now goes no further.
  if (cookie.abandoned()) {
    return std::nullopt;
  }
  if (request.seal) {
    std::optional<PageBox> keyword;
    if (looks_for_keyword(request.settings, request.page_index, document.page_count())) {
      std::optional<fz_rect> found;
      try {
        found = document.keyword_box(request.page_index, request.settings.anchor_text);
      } catch (const Error&) {
        // A page whose text cannot be read is one without the keyword, as a run takes it.
      }
      if (found) {
        keyword = PageBox{found->x0, found->y0, found->x1, found->y1};
        drawing.keyword = keyword_outline(*keyword, drawing.zoom);
      }
    }
    if (const std::optional<SealBox> box =
            overlay_stamp(drawing.image, request.page_index, document.page_count(), pixel_zoom,
                          request.settings, request.seal, prepared_seal, keyword)) {
      const double density = request.density;
      drawing.seal = SealBox{int(box->x / density), int(box->y / density),
                             int(box->width / density), int(box->height / density)};
    }
  }
  if (cookie.abandoned()) {
    return std::nullopt;
  }
  return drawing;
}

}  // namespace vardelle
