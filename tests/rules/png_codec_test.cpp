/*
 * Tests the PNG decoder and encoder of rules/png_codec.h against images built in three ways.
 * write_png runs a PngSource through libpng's writer into memory, so decode_png meets every colour
 * type, bit depth, tRNS form and Adam7 interlacing, and each table case lists the straight 8-bit
 * RGBA pixels it must give back. Round-trip cases send Rasters through encode_png and then
 * decode_png and require exact equality. Damage cases give decode_png broken bytes, some built
 * chunk by chunk with append_chunk, and check that it throws an Error whose message contains a
 * known part.
 */
#include "rules/png_codec.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "rasters.h"
#include "rules/error.h"

namespace vardelle {
namespace {

using testing_rasters::at;
using testing_rasters::pixels_of;
using testing_rasters::Rgba;
using Bytes = std::vector<std::uint8_t>;

// A PNG of any colour type written straight with libpng, for the decoder to read.
struct PngSource {
  int width = 1;
  int height = 1;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  Bytes rows;  // the packed rows as the PNG stores them, one after the other
  // Set only for palette images, and written as PLTE only when it is not empty.
  std::vector<png_color> palette;
  Bytes palette_alpha;                // tRNS of a palette image
  // Only the first element is read; an empty vector means the gray image gets no tRNS at all.
  std::vector<int> transparent_gray;  // tRNS of a gray image: the one clear value
};

// libpng write callback: png_get_io_ptr returns the Bytes that write_png registered with
// png_set_write_fn, and each call appends the next piece of the encoded file to it.
void append_bytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes write_png(const PngSource& s) {
  Bytes out;
  // png_write_image takes non-const row pointers, so the rows point into this copy and not into
  // the const s.rows.
  Bytes data = s.rows;
  std::vector<png_bytep> rows(s.height);
  // Every packed row has the same length, so the size divides evenly: a 3x3 RGBA image has 36
  // bytes, 12 per row, and a four-pixel 1-bit gray row is a single byte.
  std::size_t row_bytes = s.rows.size() / s.height;
  for (int y = 0; y < s.height; ++y) {
    rows[y] = data.data() + y * row_bytes;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a write error by a longjmp back to here; the structs are freed and the test is
  // marked failed, and empty bytes are returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test image";
    return {};
  }
  png_set_write_fn(png, &out, append_bytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type, s.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.palette_alpha.empty()) {
    png_set_tRNS(png, info, s.palette_alpha.data(), static_cast<int>(s.palette_alpha.size()),
                 nullptr);
  }
  png_color_16 gray{};
  if (!s.transparent_gray.empty()) {
    // A gray tRNS holds one sample value, and only pixels with exactly that value decode as fully
    // clear.
    gray.gray = static_cast<png_uint_16>(s.transparent_gray[0]);
    png_set_tRNS(png, info, nullptr, 0, &gray);
  }
  png_write_info(png, info);
  // The rows are always given in plain order; with Adam7 set, png_write_image spreads them over
  // the interlace passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct DecodeCase {
  std::string name;
  PngSource source;
  std::vector<Rgba> expected;
};

class DecodePng : public testing::TestWithParam<DecodeCase> {};

// ASSERT stops the test on a wrong size before the pixels are compared, so the row-by-row pixel
// comparison always runs on vectors of the expected length.
TEST_P(DecodePng, GivesStraightRgba8) {
  const DecodeCase& c = GetParam();
  Raster image = decode_png(write_png(c.source));
  ASSERT_EQ(image.width, c.source.width);
  ASSERT_EQ(image.height, c.source.height);
  EXPECT_EQ(pixels_of(image), c.expected);
}

PngSource source(int width, int height, int color_type, int bit_depth, Bytes rows) {
  PngSource s;
  s.width = width;
  s.height = height;
  s.color_type = color_type;
  s.bit_depth = bit_depth;
  s.rows = std::move(rows);
  return s;
}

std::vector<DecodeCase> decode_cases() {
  // Index 0 gets tRNS alpha 128; index 1 lies past the one-entry tRNS table, and PNG treats such
  // entries as opaque, so it must decode with alpha 255.
  PngSource palette = source(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
  palette.palette = {{10, 20, 30}, {40, 50, 60}};
  palette.palette_alpha = {128};
  PngSource gray_key = source(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 9});
  // Sample 0 is the clear value, so the first pixel decodes to {0, 0, 0, 0} and the second pixel,
  // 9, stays opaque.
  gray_key.transparent_gray = {0};
  PngSource interlaced = source(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, {});
  std::vector<Rgba> interlaced_pixels;
  // Nine distinct pixels whose largest channel, i*30, reaches at most 240, so no channel wraps;
  // the same pixels are both the rows to write and the expected result.
  for (std::uint8_t i = 0; i < 9; ++i) {
    Rgba p{i, std::uint8_t(i * 20), std::uint8_t(255 - i), std::uint8_t(i * 30)};
    interlaced.rows.insert(interlaced.rows.end(), p.begin(), p.end());
    interlaced_pixels.push_back(p);
  }
  interlaced.interlace = PNG_INTERLACE_ADAM7;
  // GrayOneBit packs four pixels into the high bits of one byte, 1010, and each bit must widen to
  // 255 or 0; in Rgba16, 0xFFFF becomes 255 and 0x8080 becomes exactly 128.
  return {
      {"Gray",
       source(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}),
       {{0, 0, 0, 255}, {200, 200, 200, 255}}},
      {"GrayOneBit",
       source(4, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}),
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
      {"GrayWithClearValue", gray_key, {{0, 0, 0, 0}, {9, 9, 9, 255}}},
      {"GrayAlpha", source(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60}), {{50, 50, 50, 60}}},
      {"Rgb", source(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), {{1, 2, 3, 255}}},
      {"PaletteWithAlpha", palette, {{10, 20, 30, 128}, {40, 50, 60, 255}}},
      // 16-bit samples are scaled to 8 bits with rounding: 0x1234 is 18.1.
      {"Rgba16",
       source(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xFF, 0xFF, 0x80, 0x80, 0, 0, 0x12, 0x34}),
       {{255, 128, 0, 18}}},
      {"Interlaced", interlaced, interlaced_pixels},
  };
}

// Each case name becomes the test's name, so names must be unique and use only characters gtest
// allows in a name.
INSTANTIATE_TEST_SUITE_P(Table, DecodePng, testing::ValuesIn(decode_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                           return info.param.name;
                         });

struct RoundTripCase {
  std::string name;
  Raster image;
};

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The decoded Raster is compared with Raster's ==, so a change to the size or to any channel of
// any pixel fails the test.
TEST_P(PngRoundTrip, IsExact) {
  const Raster& image = GetParam().image;
  Bytes png = encode_png(image);
  EXPECT_EQ(decode_png(png), image);
}

std::vector<RoundTripCase> round_trip_cases() {
  // Fully clear pixels with non-zero colour: the round trip must keep their colour bytes as well
  // as their alpha of 0.
  Raster clear(2, 1);
  std::copy_n(Rgba{9, 8, 7, 0}.begin(), 4, clear.pixel(0, 0));
  std::copy_n(Rgba{255, 255, 255, 0}.begin(), 4, clear.pixel(1, 0));
  // One pixel for each alpha value from 0 to 255; the blue channel, v*7, wraps modulo 256 through
  // the uint8_t cast.
  Raster alphas(256, 1);
  for (int x = 0; x < 256; ++x) {
    std::uint8_t v = static_cast<std::uint8_t>(x);
    std::copy_n(Rgba{v, std::uint8_t(255 - v), std::uint8_t(v * 7), v}.begin(), 4,
                alphas.pixel(x, 0));
  }
  Raster noise(37, 23);
  // A fixed seed makes the linear congruential sequence, and so the noise, the same on every run;
  // each byte takes the top eight bits of the state, and 37x23 gives odd row sizes.
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise.rgba) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return {{"ClearPixelsKeepTheirColour", clear}, {"EveryAlphaValue", alphas}, {"Noise", noise}};
}

INSTANTIATE_TEST_SUITE_P(Table, PngRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           return info.param.name;
                         });

// Writes v as four big-endian bytes, as PNG stores lengths and check sums: 100000 becomes 00 01 86
// A0.
void append_u32(Bytes& bytes, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

// A chunk is length, type, data, CRC: the length counts only the data, but the CRC covers type and
// data, so both are gathered in chunk before zlib's crc32 runs from 0.
void append_chunk(Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  append_u32(png, static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), chunk.begin(), chunk.end());
  append_u32(png, static_cast<std::uint32_t>(crc32(0, chunk.data(), chunk.size())));
}

// A PNG whose header announces width x height RGBA pixels, followed by empty image data.
Bytes header_only(std::uint32_t width, std::uint32_t height) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  append_u32(header, width);
  append_u32(header, height);
  // The last five IHDR bytes: bit depth 8, colour type RGBA, then compression, filter and
  // interlace method 0; no IEND follows the empty IDAT.
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", {});
  return png;
}

struct DamageCase {
  std::string name;
  Bytes bytes;
  std::string message_part;
};

class DecodeDamagedPng : public testing::TestWithParam<DamageCase> {};

// Only Error is caught: any other exception escapes and fails the test, and a normal return fails
// through FAIL().
TEST_P(DecodeDamagedPng, ThrowsErrorWithMessage) {
  const DamageCase& c = GetParam();
  try {
    decode_png(c.bytes);
    FAIL() << "decoded damaged data";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

std::vector<DamageCase> damage_cases() {
  // The bytes i*31 wrap modulo 256, which gives varied data across the 4800 bytes of the raster.
  Raster image(40, 30);
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    image.rgba[i] = static_cast<std::uint8_t>(i * 31);
  }
  Bytes good = encode_png(image);
  Bytes truncated(good.begin(), good.begin() + good.size() / 2);
  Bytes corrupted = good;
  corrupted[good.size() / 2] ^= 0xFF;  // inside the image data, so its check sum fails
  // Empty input and plain text expect "not PNG data"; a bare signature, a cut or corrupted file
  // and a zero width expect "Cannot decode PNG"; the 100000x100000 header must be refused with its
  // size in the message.
  return {
      {"Empty", {}, "not PNG data"},
      {"NotPng", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}, "not PNG data"},
      {"SignatureOnly", Bytes(good.begin(), good.begin() + 8), "Cannot decode PNG"},
      {"Truncated", truncated, "Cannot decode PNG"},
      {"Corrupted", corrupted, "Cannot decode PNG"},
      {"HeaderOfHugeImage", header_only(100000, 100000), "100000x100000"},
      {"HeaderOfEmptyImage", header_only(0, 5), "Cannot decode PNG"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeDamagedPng, testing::ValuesIn(damage_cases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return info.param.name;
                         });

TEST(EncodePng, RefusesEmptyImage) {
  // A zero-width raster must be refused with an Error and not encoded.
  EXPECT_THROW(encode_png(Raster(0, 3)), Error);
}

}  // namespace
}  // namespace vardelle
