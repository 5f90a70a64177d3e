#pragma once

// Measuring a page the way stamping places things on it.

#include <mupdf/pdf.h>

namespace vardelle {

// A page measured with its own rotation taken as 0 (the page object itself is never changed
// for this). Page space: points, origin at the top-left of the visible box, y downwards.
struct PageGeometry {
  int rotation = 0;     // the displayed rotation, snapped to 0, 90, 180 or 270 as MuPDF does
  fz_rect page_rect{};  // the unrotated page rectangle in page space
  fz_rect media_box{};  // as stored, PDF space (MuPDF's default when missing)
  fz_rect crop_box{};   // as stored, PDF space; the MediaBox when missing
  fz_rect box{};        // MediaBox within CropBox, PDF space
  fz_matrix ctm{};      // PDF space to page space
  fz_matrix shown{};    // page space to the page as displayed (its rotation applied)
};

// MuPDF's own snapping of a page's /Rotate: any angle to the nearest multiple of 90 in 0..270.
int snapped_rotation(int stored);

// The geometry of `page` (a page dictionary, borrowed), boxes and rotation inherited as MuPDF
// inherits them. Throws Error with MuPDF's message.
PageGeometry page_geometry(fz_context* ctx, pdf_obj* page);

}  // namespace vardelle
