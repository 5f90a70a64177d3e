#pragma once

#include <string_view>

#include "rules/image_ops.h"
#include "rules/raster.h"

namespace vardelle {

// The seal as the preview prepares it, kept for the next drawing while the seal image and every
// setting that shapes it (side, angle, opacity, print quality) stay the same, so dragging an offset
// slider or turning pages does not prepare it again. What it gives is what preparing afresh gives.
class PreparedSeal {
 public:
  // prepare_stamp(*seal, side, rotation, opacity / 100.0) turned as print `quality` turns it,
  // made once per key. Throws what prepare_stamp throws; nothing is kept then.
  const Raster& get(const SealImage& seal, int side, int rotation, int opacity,
                    std::string_view quality);

 private:
  SealImage seal_;
  int side_ = 0;
  int rotation_ = 0;
  int opacity_ = 0;
  Sampling sampling_ = Sampling::kNearest;
  bool made_ = false;
  Raster prepared_;
};

}  // namespace vardelle
