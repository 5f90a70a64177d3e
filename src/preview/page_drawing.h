#pragma once

#include <optional>

#include "pdf/cookie.h"
#include "preview/overlay.h"
#include "preview/prepared_seal.h"
#include "preview/preview_document.h"
#include "preview/rgb_image.h"
#include "rules/raster.h"
#include "rules/stamp_settings.h"

namespace vardelle {

// A page the preview asks to have drawn: fitted into the canvas at the manual zoom, with the
// seal drawn in under the settings given.
struct DrawRequest {
  int page_index = 0;
  // The canvas's visible size in layout pixels; a side below 10 counts as not laid out yet.
  int canvas_width = 0;
  int canvas_height = 0;
  // Device pixels per layout pixel on the canvas's screen.
  double density = 1.0;
  double manual_zoom = 1.0;
  StampSettings settings;
  // No seal: the page alone.
  SealImage seal;
};

// A page drawn for the preview.
struct PageDrawing {
  int page_index = 0;
  // The effective zoom: layout pixels per point of the page.
  double zoom = 1.0;
  double density = 1.0;
  // The page at zoom x density, in device pixels.
  RgbImage image;
  // Where the seal is, in layout pixels of the picture; nothing when the page shows none.
  std::optional<SealBox> seal;
  // Placed on a keyword: the outline drawn around it, in layout pixels; nothing when the page's
  // text does not hold it or the settings place the seal otherwise.
  std::optional<SealBox> keyword;
};

// Draws the requested page of `document`: the effective zoom found from the page's displayed
// size and the canvas (effective_zoom), the page rendered at that zoom times the density, and the
// seal drawn in where a run puts it (overlay_stamp, the prepared seal taken from and kept in
// `prepared_seal`). Gives nothing when `cookie` is abandoned before the drawing is done, whatever
// step it had reached. Throws Error when the page cannot be drawn: MuPDF's message, a page
// without width or height, a seal that cannot be prepared.
std::optional<PageDrawing> draw_preview_page(PreviewDocument& document, const DrawRequest& request,
                                             PreparedSeal& prepared_seal, mupdf::Cookie& cookie);

}  // namespace vardelle
