#include "pdf/deflate.h"

#include <zlib.h>

#include <cstddef>

#include "rules/error.h"

namespace vardelle {

struct Deflater::State {
  z_stream stream{};
};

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
  std::vector<std::uint8_t> out(deflateBound(&stream, uLong(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    throw Error("Cannot compress image data");
  }
  out.resize(stream.total_out);
  return out;
}

DeflatedImage deflate_image(const Raster& image) {
  Deflater deflater;
  return deflate_image(image, deflater);
}

DeflatedImage deflate_image(const Raster& image, Deflater& deflater) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  std::vector<std::uint8_t> alpha(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = image.rgba[i * 4];
    rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
    alpha[i] = image.rgba[i * 4 + 3];
  }
  return {image.width, image.height, deflater.deflate(rgb), deflater.deflate(alpha)};
}

}  // namespace vardelle
