/*
 * Compresses byte planes into complete zlib streams and turns an RGBA raster into the separate
 * colour and alpha streams a PDF image with a soft mask needs. Deflater keeps one z_stream behind
 * its State and resets it for each input. deflate_image splits the pixels, deflates both planes
 * through one Deflater and, with prediction, also deflates a PNG-filtered copy of each plane and
 * keeps whichever stream is smaller.
 */
#include "pdf/deflate.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "rules/error.h"

namespace vardelle {

struct Deflater::State {
  z_stream stream{};
};

// A failed initialisation throws from the constructor, so the destructor never runs on a stream
// zlib did not set up.
Deflater::Deflater() : state_(std::make_unique<State>()) {
  if (deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw Error("Cannot compress image data");
  }
}

Deflater::~Deflater() {
  deflateEnd(&state_->stream);
}

std::vector<std::uint8_t> Deflater::deflate(std::span<const std::uint8_t> data) {
  z_stream& stream = state_->stream;
  // A reset stream writes the same bytes as a new one, without zlib's set-up.
  if (deflateReset(&stream) != Z_OK) {
    throw Error("Cannot compress image data");
  }
  // deflateBound gives the most one pass can produce for this many input bytes, so the single
  // Z_FINISH call below has room to finish; any result but Z_STREAM_END throws.
  std::vector<std::uint8_t> out(deflateBound(&stream, uLong(data.size())));
  // zlib's input pointer is not const, but deflate only reads through it.
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    throw Error("Cannot compress image data");
  }
  // deflateReset set total_out back to zero, so it counts only this input's bytes.
  out.resize(stream.total_out);
  return out;
}

namespace {

// PNG's Paeth predictor returns the neighbour closest to left + up - up_left, with ties going to
// left, then up. For left 10, up 20 and up-left 15, p is 15 and the distances are 5, 5 and 0, so
// up-left wins.
std::uint8_t paeth(int left, int up, int up_left) {
  const int p = left + up - up_left;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - up_left);
  return std::uint8_t(pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left);
}

// The plane of `width` pixels of `channels` bytes a row, each row led by the PNG filter (none,
// sub, up, average, Paeth) whose differences add up smallest as signed bytes.
std::vector<std::uint8_t> png_filtered(const std::vector<std::uint8_t>& plane, int width,
                                       int channels) {
  const std::size_t row = std::size_t(width) * channels;
  const std::size_t rows = row == 0 ? 0 : plane.size() / row;
  std::vector<std::uint8_t> out;
  out.reserve(rows * (row + 1));
  std::vector<std::uint8_t> none(row);
  std::array<std::vector<std::uint8_t>, 5> tried;
  for (auto& t : tried) {
    t.resize(row);
  }
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* line = &plane[y * row];
    // The first row is filtered against a row of zeros, as PNG treats the row above the image.
    const std::uint8_t* above = y > 0 ? &plane[(y - 1) * row] : none.data();
    for (std::size_t i = 0; i < row; ++i) {
      const int left = i >= std::size_t(channels) ? line[i - channels] : 0;
      const int up = above[i];
      const int up_left = i >= std::size_t(channels) ? above[i - channels] : 0;
      tried[0][i] = line[i];
      tried[1][i] = std::uint8_t(line[i] - left);
      tried[2][i] = std::uint8_t(line[i] - up);
      // The average rounds down: left 3 and up 4 predict 3.
      tried[3][i] = std::uint8_t(line[i] - (left + up) / 2);
      tried[4][i] = std::uint8_t(line[i] - paeth(left, up, up_left));
    }
    std::size_t best = 0;
    long best_cost = -1;
    for (std::size_t f = 0; f < tried.size(); ++f) {
      long cost = 0;
      for (const std::uint8_t b : tried[f]) {
        // Bytes are costed as signed, so 255 (a difference of -1) costs 1, not 255. The strict
        // comparison below keeps the lowest-numbered filter on a tie.
        cost += std::abs(int(std::int8_t(b)));
      }
      if (best_cost < 0 || cost < best_cost) {
        best = f;
        best_cost = cost;
      }
    }
    // The filter's number, 0 to 4, leads its row, as PNG numbers its filter types.
    out.push_back(std::uint8_t(best));
    out.insert(out.end(), tried[best].begin(), tried[best].end());
  }
  return out;
}

}  // namespace

DeflatedImage deflate_image(const Raster& image, bool predict) {
  Deflater deflater;
  return deflate_image(image, deflater, predict);
}

DeflatedImage deflate_image(const Raster& image, Deflater& deflater, bool predict) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  std::vector<std::uint8_t> alpha(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = image.rgba[i * 4];
    rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
    alpha[i] = image.rgba[i * 4 + 3];
  }
  DeflatedImage out{image.width, image.height, deflater.deflate(rgb), deflater.deflate(alpha)};
  if (predict) {
    const auto keep_smaller = [&](std::vector<std::uint8_t>& deflated, bool& predicted,
                                  const std::vector<std::uint8_t>& plane, int channels) {
      std::vector<std::uint8_t> filtered =
          deflater.deflate(png_filtered(plane, image.width, channels));
      // On equal sizes the unfiltered stream stays and its flag stays false.
      if (filtered.size() < deflated.size()) {
        deflated = std::move(filtered);
        predicted = true;
      }
    };
    keep_smaller(out.rgb, out.rgb_predicted, rgb, 3);
    keep_smaller(out.alpha, out.alpha_predicted, alpha, 1);
  }
  return out;
}

}  // namespace vardelle
