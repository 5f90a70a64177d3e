#pragma once

// zlib streams for the images and content the engine writes into PDF files.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rules/raster.h"

namespace vardelle {

// An image's colour and alpha planes as zlib streams, ready to become a /FlateDecode image
// XObject with a soft mask in any document.
struct DeflatedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;    // width * height * 3 bytes before deflating
  std::vector<std::uint8_t> alpha;  // width * height bytes before deflating
  // Whether each row of the plane starts with its PNG filter byte (a /DecodeParms /Predictor of
  // 15 reads it).
  bool rgb_predicted = false;
  bool alpha_predicted = false;
};

// A zlib stream kept between inputs, so deflating many small images (the seam strips) pays for
// zlib's set-up once. Use from one thread at a time; throws Error when zlib fails.
class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `data` as a complete zlib stream, at zlib's default level.
  std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The image's planes deflated, with a Deflater of its own or the one given. With `predict`, each
// plane is also deflated with its rows filtered as PNG filters them (the filter that leaves the
// smallest differences), and the smaller of the two kept: smooth, finely sampled images shrink,
// flat ones stay as small as they were. Throws Error when zlib fails.
DeflatedImage deflate_image(const Raster& image, bool predict = false);
DeflatedImage deflate_image(const Raster& image, Deflater& deflater, bool predict = false);

}  // namespace vardelle
