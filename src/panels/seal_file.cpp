#include "panels/seal_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "panels/tiff_image.h"
#include "pdf/image.h"
#include "rules/error.h"
#include "rules/paths.h"
#include "rules/png_codec.h"

namespace vardelle {

namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
  require_regular_file(file);
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (!in.bad()) {
      return bytes;
    }
  }
  // The stream keeps no error code; errno still holds the reason of the failed open or read.
  throw Error(system_reason(std::error_code(errno, std::generic_category()), file));
}

bool is_png(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// What MuPDF reads of an image before decoding it.
struct ImageHeader {
  int width = 0;
  int height = 0;
  // MuPDF's code for the turn that shows the stored pixels upright (see upright()).
  std::uint8_t orientation = 0;
};

// Read on its own because decode_image does not report the orientation.
ImageHeader read_header(fz_context* ctx, std::span<const std::uint8_t> bytes) {
  fz_buffer* buffer = nullptr;
  mupdf::guarded(ctx,
                 [&] { buffer = fz_new_buffer_from_shared_data(ctx, bytes.data(), bytes.size()); });
  const mupdf::Buffer owned_buffer(ctx, buffer);
  fz_image* made = nullptr;
  mupdf::guarded(ctx, [&] { made = fz_new_image_from_buffer(ctx, buffer); });
  const mupdf::Image image(ctx, made);
  return {made->w, made->h, fz_image_orientation(ctx, made)};
}

// The sizes of a GIF's frames as their image descriptors give them; nothing for other files.
// MuPDF decodes each frame at its own size whatever the logical screen says, and fills a short
// one up byte by byte, so a few dozen bytes claiming a 65535 x 65535 frame would cost gigabytes.
// Walks the blocks as MuPDF's reader does; stops at the first one it cannot follow.
std::vector<std::pair<int, int>> gif_frame_sizes(std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<int, int>> sizes;
  const std::size_t size = bytes.size();
  if (size < 13 || !std::equal(bytes.begin(), bytes.begin() + 4, "GIF8")) {
    return sizes;
  }
  const auto colour_table = [&](std::uint8_t flags) {
    return flags & 0x80 ? std::size_t{3} << ((flags & 7) + 1) : 0;
  };
  const auto skip_sub_blocks = [&](std::size_t at) {
    while (at < size && bytes[at] != 0) {
      at += std::size_t{1} + bytes[at];
    }
    return at + 1;
  };
  std::size_t at = 13 + colour_table(bytes[10]);
  while (at < size) {
    if (bytes[at] == 0x21 && at + 1 < size) {
      // An extension, read as MuPDF reads it: the graphic control and the heads of the plain
      // text and application extensions by their fixed sizes, whatever their size bytes say.
      const std::uint8_t label = bytes[at + 1];
      at = label == 0xf9   ? at + 8
           : label == 0x01 ? skip_sub_blocks(at + 15)
           : label == 0xff ? skip_sub_blocks(at + 14)
                           : skip_sub_blocks(at + 2);
    } else if (bytes[at] == 0x2C && at + 10 <= size) {  // an image descriptor
      sizes.emplace_back(bytes[at + 5] | bytes[at + 6] << 8, bytes[at + 7] | bytes[at + 8] << 8);
      at += 10 + colour_table(bytes[at + 9]);
      at = skip_sub_blocks(at + 1);  // past the LZW code size and the image data
    } else {
      break;
    }
  }
  return sizes;
}

// MuPDF fills in the part of an image whose data ends early, warns and carries on; a seal
// with a blank band is a damaged file all the same.
bool tells_of_truncation(std::string_view warning) {
  return warning.find("premature end") != std::string_view::npos ||
         warning.find("truncated") != std::string_view::npos;
}

// The image as viewers show it. `orientation` is MuPDF's code (not the EXIF value): 1 to 4 turn
// the stored image counter-clockwise by 0, 90, 180 or 270 degrees, 5 to 8 mirror it left to
// right first; 0 (none recorded) leaves it as stored.
Raster upright(Raster stored, std::uint8_t orientation) {
  if (orientation < 2 || orientation > 8) {
    return stored;
  }
  const bool mirror = orientation >= 5;
  const int quarter_turns = (orientation - 1) % 4;
  const int w = stored.width;
  const int h = stored.height;
  Raster turned = quarter_turns % 2 == 0 ? Raster(w, h) : Raster(h, w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int mx = mirror ? w - 1 - x : x;
      int to_x = mx;
      int to_y = y;
      switch (quarter_turns) {
        case 1:
          to_x = y;
          to_y = w - 1 - mx;
          break;
        case 2:
          to_x = w - 1 - mx;
          to_y = h - 1 - y;
          break;
        case 3:
          to_x = h - 1 - y;
          to_y = mx;
          break;
      }
      std::memcpy(turned.pixel(to_x, to_y), stored.pixel(x, y), 4);
    }
  }
  return turned;
}

Raster decode_upright(std::span<const std::uint8_t> bytes) {
  const mupdf::Context context = mupdf::Context::independent();
  fz_context* ctx = context.get();
  const ImageHeader header = read_header(ctx, bytes);
  // Checked before anything is decoded, so a small file claiming a huge image costs nothing.
  if (const std::optional<std::string> problem = raster_size_problem(header.width, header.height)) {
    throw Error(*problem);
  }
  for (const auto& [width, height] : gif_frame_sizes(bytes)) {
    if (const std::optional<std::string> problem = raster_size_problem(width, height)) {
      throw Error(*problem);
    }
  }
  // Only the warnings of truncation count; the others concern nothing the user could mend.
  std::string truncation;
  const mupdf::WarningCapture capture(ctx, [&](std::string_view warning) {
    if (truncation.empty() && tells_of_truncation(warning)) {
      truncation = warning;
    }
  });
  const mupdf::Pixmap decoded = mupdf::decode_image(ctx, bytes, kMaxRasterPixels);
  if (!truncation.empty()) {
    throw Error("the data ends early (" + truncation + ")");
  }
  return upright(mupdf::pixmap_to_raster(ctx, decoded.get(), 0), header.orientation);
}

Raster decode_with_mupdf(std::span<const std::uint8_t> bytes) {
  try {
    return decode_upright(bytes);
  } catch (const Error& e) {
    throw Error(std::string("Cannot decode image: ") + e.what());
  }
}

Raster decode_tiff_upright(std::span<const std::uint8_t> bytes) {
  // upright()'s code for each EXIF orientation value.
  static constexpr std::uint8_t kTurn[9] = {0, 1, 5, 3, 7, 6, 4, 8, 2};
  TiffImage image = decode_tiff(bytes);
  return upright(std::move(image.stored), kTurn[image.orientation]);
}

}  // namespace

Raster decode_seal_image(std::span<const std::uint8_t> bytes) {
  // libpng keeps every PNG exact: straight alpha and 16-bit samples rounded once; libtiff reads
  // the tiled, 16-bit and planar TIFFs that MuPDF smears or strips of their alpha.
  if (is_png(bytes)) {
    return decode_png(bytes);
  }
  return is_tiff(bytes) ? decode_tiff_upright(bytes) : decode_with_mupdf(bytes);
}

Raster load_seal_image(const std::filesystem::path& file) {
  return decode_seal_image(read_file(file));
}

void save_seal_png(const std::filesystem::path& file, const Raster& seal) {
  const std::vector<std::uint8_t> png = encode_png(seal);
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    out.close();
    if (out) {
      return;
    }
  }
  const std::error_code error(errno != 0 ? errno : EIO, std::generic_category());
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  throw Error(system_reason(error, file));
}

}  // namespace vardelle
