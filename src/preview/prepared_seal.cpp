/*
 * Keeps one prepared seal, reused while the seal, side, rotation, opacity and the sampling the
 * quality maps to all match the last call.
 */
#include "preview/prepared_seal.h"

#include "rules/placement.h"

namespace vardelle {

const Raster& PreparedSeal::get(const SealImage& seal, int side, int rotation, int opacity,
                                std::string_view quality) {
  const Sampling sampling = print_sampling(quality);
  if (made_ && seal == seal_ && side == side_ && rotation == rotation_ && opacity == opacity_ &&
      sampling == sampling_) {
    return prepared_;
  }
  // Cleared before preparing, so if prepare_stamp throws the next call prepares afresh instead of
  // returning the old raster.
  made_ = false;
  prepared_ = prepare_stamp(*seal, side, rotation, opacity / 100.0, sampling);
  sampling_ = sampling;
  seal_ = seal;
  side_ = side;
  rotation_ = rotation;
  opacity_ = opacity;
  made_ = true;
  return prepared_;
}

}  // namespace vardelle
