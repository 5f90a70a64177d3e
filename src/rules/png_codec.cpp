#include "rules/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "rules/error.h"

// libpng reports a failure by longjmp back to the setjmp of the function that called it. So
// that no C++ destructor is skipped and no local is read with an indeterminate value after the
// jump, everything that changes while libpng runs lives in a heap object created before the
// setjmp, and the C++ throw happens only after the jump has landed.

namespace vardelle {
namespace {

struct PngIo {
  char message[200] = "";
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings concern ancillary chunks the pixels do not depend on.
void on_png_warning(png_structp, png_const_charp) {}

struct WriteIo : PngIo {
  std::vector<std::uint8_t> bytes;
  bool out_of_memory = false;
};

void write_bytes(png_structp png, png_bytep data, std::size_t length) {
  auto* io = static_cast<WriteIo*>(png_get_io_ptr(png));
  if (io->out_of_memory) {
    return;
  }
  // An exception must not cross libpng's C frames: the failure is noted and reported once
  // libpng has returned.
  try {
    io->bytes.insert(io->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    io->out_of_memory = true;
  }
}

void flush_nothing(png_structp) {}

class WriteSession {
 public:
  explicit WriteSession(PngIo* io) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, io, on_png_error, on_png_warning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      throw Error("Out of memory while encoding PNG");
    }
  }
  ~WriteSession() { png_destroy_write_struct(&png, &info); }
  WriteSession(const WriteSession&) = delete;
  WriteSession& operator=(const WriteSession&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

struct ReadIo : PngIo {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  Raster image;
  std::vector<png_bytep> rows;
};

void read_bytes(png_structp png, png_bytep data, std::size_t length) {
  auto* io = static_cast<ReadIo*>(png_get_io_ptr(png));
  if (io->bytes.size() - io->offset < length) {
    png_error(png, "the data ends early");
  }
  std::memcpy(data, io->bytes.data() + io->offset, length);
  io->offset += length;
}

class ReadSession {
 public:
  explicit ReadSession(PngIo* io) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, io, on_png_error, on_png_warning);
    info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      throw Error("Out of memory while decoding PNG");
    }
  }
  ~ReadSession() { png_destroy_read_struct(&png, &info, nullptr); }
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Every colour type and depth comes out as 8-bit RGBA; a missing alpha channel is opaque.
void request_rgba8(png_structp png, png_infop info) {
  int color_type = png_get_color_type(png, info);
  bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (has_trns) {
    png_set_tRNS_to_alpha(png);
  }
  if (png_get_bit_depth(png, info) == 16) {
    png_set_scale_16(png);
  }
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Raster& image) {
  if (image.empty()) {
    throw Error("Cannot encode an empty image as PNG");
  }
  auto io = std::make_unique<WriteIo>();
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y) {
    // libpng's row type is not const, but writing only reads the rows.
    rows[y] = const_cast<png_bytep>(image.pixel(0, y));
  }
  WriteSession session(io.get());
  if (setjmp(png_jmpbuf(session.png))) {
    throw Error(std::string("Cannot encode PNG: ") + io->message);
  }
  png_set_write_fn(session.png, io.get(), write_bytes, flush_nothing);
  png_set_IHDR(session.png, session.info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fastest zlib level and one fixed row filter: a large seal encodes about four times
  // faster than with adaptive filtering at the same level, and the PNG is no larger.
  png_set_compression_level(session.png, Z_BEST_SPEED);
  png_set_filter(session.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(session.png, session.info);
  png_write_image(session.png, rows.data());
  png_write_end(session.png, nullptr);
  if (io->out_of_memory) {
    throw Error("Out of memory while encoding PNG");
  }
  return std::move(io->bytes);
}

Raster decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw Error("Cannot decode PNG: not PNG data");
  }
  auto io = std::make_unique<ReadIo>();
  io->bytes = bytes;
  ReadSession session(io.get());
  if (setjmp(png_jmpbuf(session.png))) {
    throw Error(std::string("Cannot decode PNG: ") + io->message);
  }
  png_set_read_fn(session.png, io.get(), read_bytes);
  png_read_info(session.png, session.info);
  png_uint_32 width = png_get_image_width(session.png, session.info);
  png_uint_32 height = png_get_image_height(session.png, session.info);
  // Checked before anything is allocated, so a small file claiming a huge image costs nothing.
  if (const std::optional<std::string> problem = raster_size_problem(width, height)) {
    throw Error("Cannot decode PNG: " + *problem);
  }
  request_rgba8(session.png, session.info);
  io->image = Raster(static_cast<int>(width), static_cast<int>(height));
  io->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    io->rows[y] = io->image.pixel(0, static_cast<int>(y));
  }
  png_read_image(session.png, io->rows.data());
  return std::move(io->image);
}

}  // namespace vardelle
