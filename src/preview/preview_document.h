#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "pdf/mupdf.h"
#include "preview/rgb_image.h"

namespace vardelle {

// A document opened for the preview, read only, with a MuPDF context of its own (a clone of the
// program's base context): never shared with a run's worker, also when a run stamps the same
// file. Use it on one thread.
class PreviewDocument {
 public:
  // Opens the file at `path`. Throws Error with MuPDF's message.
  explicit PreviewDocument(const std::filesystem::path& path);

  // The pages the document really holds.
  int page_count() const { return page_count_; }

  // The page at `page_index` as a viewer displays it (its rotation applied): width and height in
  // points. Throws Error with MuPDF's message.
  fz_rect page_size(int page_index);

  // The page at `page_index` rendered as displayed into `into`, both axes scaled by `zoom` (one
  // pixel per point at 1), RGB without alpha: the pixels MuPDF's own page rendering gives. The
  // image's memory is reused, so drawing after drawing of the same size allocates nothing.
  // `cookie` (borrowed, may be null) lets another thread abandon the rendering. Throws Error
  // with MuPDF's message; what `into` holds then, or once abandoned, is no picture to show.
  void render(int page_index, double zoom, RgbImage& into, fz_cookie* cookie = nullptr);

  // The box of the last occurrence of `keyword` (UTF-8) in the text of the page at
  // `page_index`, in points on the page as displayed; nothing when the text does not hold it.
  // Throws Error with MuPDF's message.
  std::optional<fz_rect> keyword_box(int page_index, std::string_view keyword);

 private:
  // The page at `page_index`, loaded once for the size and the rendering of a drawing.
  fz_page* page(int page_index);

  mupdf::Context ctx_;
  mupdf::Document doc_;
  int page_count_ = 0;
  int loaded_index_ = -1;
  mupdf::Owned<fz_page, fz_drop_page> loaded_;
};

}  // namespace vardelle
