#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "output/log_sink.h"
#include "output/page_stamper.h"
#include "pdf/mupdf.h"

namespace vardelle {

class SeamArtwork;

// The seam stamp on an open document: the seal in `stamp_data` (PNG bytes of the prepared
// seal), brought to stamp_size x stamp_size, is cut into vertical strips and every page gets
// its strip over its content at the left edge, the middle or (any other `position`) the right
// edge, halfway down, moved by the offsets (points). Documents of fewer than 2 pages are left
// as they are. Pages keep their rotation. A failure on one page is logged (with a trace) and
// the other pages are still stamped. Changes the document in memory only.
// The closing check only logs how many images the first pages carry. Throws Error when
// `stamp_data` does not decode.
void stamp_cross_page(mupdf::Document& doc, std::span<const std::uint8_t> stamp_data,
                      std::string_view position, int stamp_size, int x_offset, int y_offset,
                      LogSink& log);

// The same on `pages` (indexes, ascending) of `stamper`, the seal cut into as many strips, with
// the seam artwork supplied by `artwork`, asked once and only when there are pages to stamp, so
// documents with the same seal can share it.
void stamp_cross_page(PageStamper& stamper,
                      const std::function<std::shared_ptr<const SeamArtwork>()>& artwork,
                      std::span<const int> pages, std::string_view position, int stamp_size,
                      int x_offset, int y_offset, LogSink& log);

}  // namespace vardelle
