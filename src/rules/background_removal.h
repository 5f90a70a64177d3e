#pragma once

// A seal from a photo or a scan of the seal pressed on paper: the paper taken away.

#include "rules/raster.h"

namespace vardelle {

struct BackgroundRemoval {
  // How far a colour may be from the paper's and still count as paper, in levels of the channel
  // where it differs most (0 to 255).
  int tolerance = 40;
  // Every pixel in one seal red, its shading kept in the alpha.
  bool recolour = false;
  // Cut to the ink, with a small margin.
  bool crop = false;
};

inline constexpr int kDefaultCleanTolerance = 40;

// The seal of `photo` with its paper taken away. The paper's colour is estimated over the image
// (the brightest quarter of each region, smoothed between regions), so an unevenly lit photo
// works; a pixel's alpha grows with its distance from the paper there, with a soft edge, and the
// colour of a partly transparent pixel is recovered against the paper's, so the seal has no pale
// halo. An image that is partly transparent already is kept as it is (recoloured or cropped when
// asked). Throws Error when the image holds no ink: uniform, fully transparent, or paper only.
Raster remove_background(const Raster& photo, const BackgroundRemoval& options = {});

// Whether at least 5 % of the image is (nearly) transparent: a seal cut out already, which
// removal keeps as it is.
bool partly_transparent(const Raster& image);

// Longer side of the copy that shows removal while its options change.
inline constexpr int kRemovalPreviewSide = 512;

// `image` brought within kRemovalPreviewSide on its longer side, proportions kept; the image
// itself when it fits.
Raster removal_preview(const Raster& image);

}  // namespace vardelle
