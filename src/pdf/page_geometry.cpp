/*
 * Measures a page as MuPDF would show it with its /Rotate taken as 0, and gives the matrix from
 * that unrotated page space to the page as displayed. Rotated pages are measured on a copy, so the
 * page dictionary is never written.
 */
#include "pdf/page_geometry.h"

#include "pdf/mupdf.h"

namespace vardelle {

int snapped_rotation(int stored) {
  // C++ keeps the sign of the remainder, so -90 gives -90 here and becomes 270.
  int r = stored % 360;
  if (r < 0) {
    r += 360;
  }
  // Rounds to the nearest quarter turn: 100 gives 145 / 90 = 1, so 90; 315 gives 360 / 90 = 4, so
  // 360, which wraps to 0.
  return (90 * ((r + 45) / 90)) % 360;
}

PageGeometry page_geometry(fz_context* ctx, pdf_obj* page) {
  int stored_rotation = 0;
  fz_rect box{};
  fz_matrix ctm{};
  fz_rect media{};
  fz_rect crop{};
  // Stays the identity for an unrotated page.
  fz_matrix shown = fz_identity;
  mupdf::guarded(ctx, [&] {
    stored_rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
    if (snapped_rotation(stored_rotation) == 0) {
      pdf_page_obj_transform(ctx, page, &box, &ctm);
    } else {
      // Measured on a shallow copy with /Rotate 0: the page itself keeps its own entry, or its
      // lack of one, on every path.
      pdf_obj* unrotated = pdf_copy_dict(ctx, page);
      fz_try(ctx) {
        pdf_dict_put_int(ctx, unrotated, PDF_NAME(Rotate), 0);
        pdf_page_obj_transform(ctx, unrotated, &box, &ctm);
        fz_rect rotated_box{};
        fz_matrix rotated_ctm{};
        pdf_page_obj_transform(ctx, page, &rotated_box, &rotated_ctm);
        // Maps unrotated page space back to PDF space, then into the rotated page space MuPDF
        // displays.
        shown = fz_concat(fz_invert_matrix(ctm), rotated_ctm);
      }
      fz_always(ctx) {
        pdf_drop_obj(ctx, unrotated);
      }
      fz_catch(ctx) {
        fz_rethrow(ctx);
      }
    }
  });

  PageGeometry g;
  g.rotation = snapped_rotation(stored_rotation);
  g.box = box;
  g.ctm = ctm;
  g.shown = shown;
  g.page_rect = fz_transform_rect(box, ctm);
  // An empty or missing MediaBox gives a 612 by 792 point box, and an empty CropBox falls back to
  // that MediaBox.
  g.media_box = fz_is_empty_rect(media) ? fz_make_rect(0, 0, 612, 792) : media;
  g.crop_box = fz_is_empty_rect(crop) ? g.media_box : crop;
  return g;
}

}  // namespace vardelle
