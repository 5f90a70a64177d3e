#pragma once

// Images the tests and benchmarks make as a camera or a scanner would: JPEG files, and a photo
// of a seal pressed on paper.

#include <vector>

namespace vardelle::test {

// `samples` (rows top to bottom, `components` bytes a pixel: 1 grey, 3 RGB) as a baseline JPEG
// file of `quality` (1 to 100).
std::vector<unsigned char> encode_jpeg(const std::vector<unsigned char>& samples, int width,
                                       int height, int components, int quality);

// A photo of a seal pressed on paper, kSealPhotoSide pixels a side: off-white paper lit
// unevenly, with grain, and a red ring and bar of ink multiplied onto it (none without ink), as
// a JPEG of quality 75.
struct SealPhoto {
  std::vector<unsigned char> jpeg;
  // What each pixel is, known from the drawing: ink at its core, paper clear of the ink, or the
  // edge between.
  enum Kind { kPaper, kEdge, kInk };
  std::vector<Kind> kinds;
};

inline constexpr int kSealPhotoSide = 300;

SealPhoto seal_photo(bool with_ink = true);

}  // namespace vardelle::test
