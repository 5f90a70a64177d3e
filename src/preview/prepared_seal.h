#pragma once

#include "rules/raster.h"

namespace vardelle {

// The seal as the preview prepares it, kept for the next drawing while the seal image and every
// setting that shapes it (side, angle, opacity) stay the same, so dragging an offset slider or
// turning pages does not prepare it again. What it gives is what preparing afresh gives.
class PreparedSeal {
 public:
  // prepare_stamp(*seal, side, rotation, opacity / 100.0), made once per key. Throws what
  // prepare_stamp throws; nothing is kept then.
  const Raster& get(const SealImage& seal, int side, int rotation, int opacity);

 private:
  SealImage seal_;
  int side_ = 0;
  int rotation_ = 0;
  int opacity_ = 0;
  bool made_ = false;
  Raster prepared_;
};

}  // namespace vardelle
