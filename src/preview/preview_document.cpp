/*
 * Wraps one opened document for the preview. The constructor opens it with the object's own
 * context and counts its pages. page() keeps the last loaded page, so page_size, render and
 * keyword_box on one index share a single load. render sizes the RgbImage from the page's scaled
 * bounds and has MuPDF draw straight into its buffer.
 */
#include "preview/preview_document.h"

#include "pdf/document_io.h"
#include "pdf/page_text.h"
#include "pdf/page_tree.h"

namespace vardelle {

// ctx_ is declared before doc_, so it is built first and open_document can already use it.
PreviewDocument::PreviewDocument(const std::filesystem::path& path)
    : doc_(open_document(ctx_, path)),
      page_count_(int(list_pages(ctx_.get(), doc_.get()).size())) {}

fz_page* PreviewDocument::page(int page_index) {
  // Only a different index reloads; the cached page and index change only after fz_load_page
  // returns, so a throwing load leaves the page cached before.
  if (page_index != loaded_index_ || !loaded_) {
    fz_page* loaded = nullptr;
    mupdf::guarded(ctx_.get(),
                   [&] { loaded = fz_load_page(ctx_.get(), &doc_.get()->super, page_index); });
    loaded_ = mupdf::Owned<fz_page, fz_drop_page>(ctx_.get(), loaded);
    loaded_index_ = page_index;
  }
  return loaded_.get();
}

fz_rect PreviewDocument::page_size(int page_index) {
  fz_page* shown = page(page_index);
  fz_rect bounds{};
  mupdf::guarded(ctx_.get(), [&] { bounds = fz_bound_page(ctx_.get(), shown); });
  return bounds;
}

void PreviewDocument::render(int page_index, double zoom, RgbImage& into, fz_cookie* cookie) {
  fz_page* shown = page(page_index);
  fz_context* ctx = ctx_.get();
  const fz_matrix scale = fz_scale(float(zoom), float(zoom));
  fz_irect box{};
  mupdf::guarded(ctx,
                 [&] { box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, shown), scale)); });
  // Sized from the rounded, scaled bounds: a page 595 points wide at zoom 2 spans 1190 pixels,
  // 3570 bytes a row.
  into.width = box.x1 - box.x0;
  into.height = box.y1 - box.y0;
  into.rgb.resize(std::size_t(into.width) * std::size_t(into.height) * 3);
  // MuPDF draws straight into the image's memory: no pixmap of its own to allocate and copy.
  fz_pixmap* target = nullptr;
  mupdf::guarded(ctx, [&] {
    target =
        fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, nullptr, 0, into.rgb.data());
  });
  const mupdf::Pixmap pixmap(ctx, target);
  fz_device* drawing = nullptr;
  mupdf::guarded(ctx, [&] {
    // Every byte set to 0xFF, white, since the page's content need not cover every pixel.
    fz_clear_pixmap_with_value(ctx, target, 0xFF);
    drawing = fz_new_draw_device(ctx, scale, target);
  });
  // Declared after the pixmap, so as a local it is dropped first, before the pixmap it draws into.
  const mupdf::Owned<fz_device, fz_drop_device> device(ctx, drawing);
  mupdf::guarded(ctx, [&] {
    fz_run_page(ctx, shown, drawing, fz_identity, cookie);
    fz_close_device(ctx, drawing);
  });
}

std::optional<fz_rect> PreviewDocument::keyword_box(int page_index, std::string_view keyword) {
  return vardelle::keyword_box(displayed_page_text(ctx_.get(), page(page_index)), keyword);
}

}  // namespace vardelle
