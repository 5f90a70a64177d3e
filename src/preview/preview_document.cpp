#include "preview/preview_document.h"

#include <cstring>

#include "pdf/document_io.h"
#include "pdf/page_tree.h"

namespace vardelle {

PreviewDocument::PreviewDocument(const std::filesystem::path& path)
    : doc_(open_document(ctx_, path)),
      page_count_(int(list_pages(ctx_.get(), doc_.get()).size())) {}

fz_page* PreviewDocument::page(int page_index) {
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

RgbImage PreviewDocument::render(int page_index, double zoom) {
  fz_page* shown = page(page_index);
  fz_pixmap* rendered = nullptr;
  mupdf::guarded(ctx_.get(), [&] {
    rendered = fz_new_pixmap_from_page(ctx_.get(), shown, fz_scale(float(zoom), float(zoom)),
                                       fz_device_rgb(ctx_.get()), 0);
  });
  const mupdf::Pixmap pixmap(ctx_.get(), rendered);
  RgbImage image;
  image.width = fz_pixmap_width(ctx_.get(), rendered);
  image.height = fz_pixmap_height(ctx_.get(), rendered);
  const std::size_t row = std::size_t(image.width) * 3;
  image.rgb.resize(row * std::size_t(image.height));
  const unsigned char* samples = fz_pixmap_samples(ctx_.get(), rendered);
  const std::ptrdiff_t stride = fz_pixmap_stride(ctx_.get(), rendered);
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(&image.rgb[row * std::size_t(y)], samples + stride * y, row);
  }
  return image;
}

}  // namespace vardelle
