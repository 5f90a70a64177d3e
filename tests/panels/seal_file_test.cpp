#include "panels/seal_file.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <zlib.h>
#include <cstdio>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "rules/error.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"
#include "support/seal_photo.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

const fs::path kData = VARDELLE_TEST_DATA;

std::array<std::uint8_t, 4> at(const Raster& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(SealImageFile, PngKeepsItsStraightAlpha) {
  test::TempDir temp;
  Raster translucent(3, 2);
  for (std::size_t i = 0; i < translucent.rgba.size(); i += 4) {
    translucent.rgba[i] = 10;
    translucent.rgba[i + 1] = 20;
    translucent.rgba[i + 2] = 30;
    translucent.rgba[i + 3] = 40;
  }
  const std::vector<std::uint8_t> png = encode_png(translucent);
  std::ofstream(temp / "seal.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

  EXPECT_TRUE(load_seal_image(temp / "seal.png") == translucent);
}

TEST(SealImageFile, OtherFormatsBecomeRgba) {
  const struct {
    const char* file;
    int width, height;
    std::array<std::uint8_t, 4> first, last;
  } cases[] = {
      // A grayscale JPEG is opaque everywhere, its gray in all three channels.
      {"gray-seal.jpg", 4, 4, {90, 90, 90, 255}, {90, 90, 90, 255}},
      {"blue-seal.bmp", 3, 2, {10, 20, 200, 255}, {10, 20, 200, 255}},
      // The GIF's first pixel has the transparent palette entry.
      {"red-seal.gif", 4, 2, {0, 0, 0, 0}, {200, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    const Raster image = load_seal_image(kData / c.file);

    ASSERT_EQ(image.width, c.width) << c.file;
    ASSERT_EQ(image.height, c.height) << c.file;
    const auto first = at(image, 0, 0);
    const auto last = at(image, c.width - 1, c.height - 1);
    for (int i = 0; i < 4; ++i) {
      // JPEG is lossy: allow a step either way.
      EXPECT_NEAR(first[i], c.first[i], 1) << c.file << " channel " << i;
      EXPECT_NEAR(last[i], c.last[i], 1) << c.file << " channel " << i;
    }
  }
}

TEST(SealImageFile, FailuresCarryTheReadersOrTheDecodersMessage) {
  test::TempDir temp;
  std::ofstream(temp / "seal.png") << "not an image";
  std::ofstream(temp / "seal.jpg") << "not an image";
  std::string png(reinterpret_cast<const char*>(encode_png(Raster(8, 8)).data()), 40);
  std::ofstream(temp / "truncated.png", std::ios::binary) << png.substr(0, 40);

  for (const char* name : {"seal.png", "seal.jpg", "truncated.png", "missing.png"}) {
    try {
      load_seal_image(temp / name);
      ADD_FAILURE() << name << ": no error";
    } catch (const Error& e) {
      EXPECT_STRNE(e.what(), "") << name;
    }
  }
  try {
    load_seal_image(temp / "missing.png");
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.png"), std::string::npos) << e.what();
  }
}

// A grayscale JPEG, white but for a black 8 x 8 block in its top-left corner. At quality 100 the
// blocks, aligned to JPEG's own, come back within a few levels.
std::string marked_jpeg(int width, int height) {
  std::vector<unsigned char> grey(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      grey[std::size_t(y * width + x)] = x < 8 && y < 8 ? 0 : 255;
    }
  }
  const std::vector<unsigned char> jpeg = test::encode_jpeg(grey, width, height, 1, 100);
  return std::string(jpeg.begin(), jpeg.end());
}

// `jpeg` with an EXIF segment, right after its start marker, that records only the orientation.
std::string with_orientation(std::string jpeg, std::uint8_t orientation) {
  const unsigned char app1[] = {
      0xFF, 0xE1,        0,   34,               // APP1 and its length, the length itself included
      'E',  'x',         'i', 'f', 0, 0,        // its name
      'M',  'M',         0,   42,  0, 0, 0, 8,  // big-endian TIFF header, first IFD at offset 8
      0,    1,                                  // one entry:
      0x01, 0x12,        0,   3,   0, 0, 0, 1,  // Orientation, one SHORT,
      0,    orientation, 0,   0,                // its value
      0,    0,           0,   0};               // no next IFD
  jpeg.insert(2, reinterpret_cast<const char*>(app1), sizeof app1);
  return jpeg;
}

enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct OrientationCase {
  std::string name;
  std::uint8_t exif;  // 0: no EXIF segment
  int width;
  int height;
  Corner stored_top_left;  // where the stored image's top-left corner is shown
};

void PrintTo(const OrientationCase& c, std::ostream* out) {
  *out << c.name;
}

class JpegOrientation : public testing::TestWithParam<OrientationCase> {};

// Whether `image` shows the marked image's black block in the corner the case names.
void expect_block_where_shown(const Raster& image, const OrientationCase& c) {
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  const int right = c.width - 4;
  const int bottom = c.height - 4;
  // The middle of each corner's 8 x 8 block: black in one corner only.
  const struct {
    Corner corner;
    int x, y;
  } corners[] = {{Corner::kTopLeft, 3, 3},
                 {Corner::kTopRight, right, 3},
                 {Corner::kBottomLeft, 3, bottom},
                 {Corner::kBottomRight, right, bottom}};
  for (const auto& corner : corners) {
    const auto pixel = at(image, corner.x, corner.y);
    EXPECT_EQ(pixel[0] < 128, corner.corner == c.stored_top_left)
        << "pixel (" << corner.x << ", " << corner.y << ") is " << int(pixel[0]);
    EXPECT_EQ(pixel[3], 255);
  }
}

TEST_P(JpegOrientation, ComesOutAsViewersShowIt) {
  const OrientationCase& c = GetParam();
  test::TempDir temp;
  const std::string jpeg = marked_jpeg(24, 16);
  test::write_file(temp / "seal.jpg", c.exif == 0 ? jpeg : with_orientation(jpeg, c.exif));

  expect_block_where_shown(load_seal_image(temp / "seal.jpg"), c);
}

const auto kOrientations =
    testing::Values(OrientationCase{"NoneRecorded", 0, 24, 16, Corner::kTopLeft},
                    OrientationCase{"Upright1", 1, 24, 16, Corner::kTopLeft},
                    OrientationCase{"MirroredLeftToRight2", 2, 24, 16, Corner::kTopRight},
                    OrientationCase{"UpsideDown3", 3, 24, 16, Corner::kBottomRight},
                    OrientationCase{"MirroredTopToBottom4", 4, 24, 16, Corner::kBottomLeft},
                    OrientationCase{"Transposed5", 5, 16, 24, Corner::kTopLeft},
                    OrientationCase{"TurnClockwiseToView6", 6, 16, 24, Corner::kTopRight},
                    OrientationCase{"Transversed7", 7, 16, 24, Corner::kBottomRight},
                    OrientationCase{"TurnCounterClockwiseToView8", 8, 16, 24, Corner::kBottomLeft});

std::string orientation_name(const testing::TestParamInfo<OrientationCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Exif, JpegOrientation, kOrientations, orientation_name);

// How a test TIFF stores its pixels.
struct TiffLayout {
  std::string name;
  int bits = 8;  // a sample
  bool tiled = false;
  bool planar = false;  // a plane of its own for each channel
  std::uint16_t compression = COMPRESSION_NONE;
  bool alpha = true;    // unassociated (straight) alpha as a fourth channel
  int orientation = 0;  // the Orientation tag, none when 0
};

void PrintTo(const TiffLayout& layout, std::ostream* out) {
  *out << layout.name;
}

// A TIFF file of `image` in `layout`; its samples of 16 bits repeat each byte, so they read back
// as the same 8-bit values. With `claimed` set, the header claims that size and holds no pixels.
std::string tiff_of(const Raster& image, const TiffLayout& layout,
                    std::optional<std::pair<std::uint32_t, std::uint32_t>> claimed = {}) {
  test::TempDir temp;
  const std::string path = (temp / "seal.tif").string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  const int channels = layout.alpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, claimed ? claimed->first : std::uint32_t(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, claimed ? claimed->second : std::uint32_t(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (layout.alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (layout.orientation != 0) {
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
  }
  const int tile = 16;
  if (layout.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, claimed ? claimed->second : 5);
  }
  if (claimed) {
    char byte = 0;
    TIFFWriteRawStrip(tiff, 0, &byte, 1);
  }
  // The samples of the block whose top-left pixel is (x0, y0), w x h, of one channel or all.
  const auto block = [&](int x0, int y0, int w, int h, int only_channel) {
    std::vector<std::uint8_t> bytes;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        for (int c = 0; c < channels; ++c) {
          if (only_channel >= 0 && c != only_channel) {
            continue;
          }
          const bool inside = x < image.width && y < image.height;
          const std::uint8_t value = inside ? image.pixel(x, y)[c] : 0;
          bytes.insert(bytes.end(), layout.bits / 8, value);
        }
      }
    }
    return bytes;
  };
  const int planes = layout.planar ? channels : 1;
  for (int plane = 0; plane < planes && !claimed; ++plane) {
    const int only = layout.planar ? plane : -1;
    if (layout.tiled) {
      for (int y = 0; y < image.height; y += tile) {
        for (int x = 0; x < image.width; x += tile) {
          std::vector<std::uint8_t> bytes = block(x, y, tile, tile, only);
          TIFFWriteTile(tiff, bytes.data(), x, y, 0, std::uint16_t(plane));
        }
      }
    } else {
      for (int y = 0; y < image.height; ++y) {
        std::vector<std::uint8_t> bytes = block(0, y, image.width, 1, only);
        TIFFWriteScanline(tiff, bytes.data(), y, std::uint16_t(plane));
      }
    }
  }
  TIFFClose(tiff);
  return test::read_file(path);
}

// A seal of every kind of pixel: opaque, clear and partly transparent, in changing colours.
Raster varied_seal(int width, int height) {
  Raster image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = std::uint8_t(x * 6);
      p[1] = std::uint8_t(y * 10);
      p[2] = 200;
      p[3] = x < 4 ? 255 : y < 4 ? 0 : std::uint8_t(x * y * 7);
    }
  }
  return image;
}

class TiffSealImage : public testing::TestWithParam<TiffLayout> {};

// MuPDF smeared tiled TIFFs into stripes and dropped the alpha of 16-bit ones.
TEST_P(TiffSealImage, DecodesToThePixelsOfTheSameImageAsPng) {
  const Raster seal = varied_seal(40, 24);
  const std::string tiff = tiff_of(seal, GetParam());
  const Raster expected = decode_seal_image(encode_png(seal));
  const Raster decoded =
      decode_seal_image({reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size()});

  ASSERT_EQ(decoded.width, seal.width);
  ASSERT_EQ(decoded.height, seal.height);
  for (int y = 0; y < seal.height; ++y) {
    for (int x = 0; x < seal.width; ++x) {
      const auto want = at(expected, x, y);
      const auto got = at(decoded, x, y);
      ASSERT_EQ(got[3], want[3]) << "alpha at (" << x << ", " << y << ")";
      // libtiff hands out premultiplied colour: what the seal draws is the same to a level.
      for (int c = 0; c < 3; ++c) {
        ASSERT_LE(std::abs(int(got[c]) - int(want[c])) * want[3], 255)
            << "channel " << c << " at (" << x << ", " << y << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffSealImage,
    testing::Values(TiffLayout{"TiledDeflate", 8, true, false, COMPRESSION_ADOBE_DEFLATE},
                    TiffLayout{"Strips16Bit", 16, false, false, COMPRESSION_LZW},
                    TiffLayout{"PlanesPackBits", 8, false, true, COMPRESSION_PACKBITS},
                    TiffLayout{"TiledPlanes16Bit", 16, true, true, COMPRESSION_ADOBE_DEFLATE}),
    [](const testing::TestParamInfo<TiffLayout>& info) { return info.param.name; });

// The marked image (white, a black 8 x 8 block top left) as an opaque TIFF with that orientation.
std::string marked_tiff(int orientation) {
  Raster image(24, 16);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t level = x < 8 && y < 8 ? 0 : 255;
      std::uint8_t* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = level;
      p[3] = 255;
    }
  }
  return tiff_of(image, {"marked", 8, false, false, COMPRESSION_NONE, false, orientation});
}

class TiffOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(TiffOrientation, ComesOutAsViewersShowIt) {
  const std::string tiff = marked_tiff(GetParam().exif);
  expect_block_where_shown(
      decode_seal_image({reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size()}),
      GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tag, TiffOrientation, kOrientations, orientation_name);

std::string data_file(const char* name) {
  return test::read_file(kData / name);
}

// The bytes of `value`, most significant first or last.
std::string big_endian(std::uint32_t value, int size) {
  std::string bytes;
  for (int i = size - 1; i >= 0; --i) {
    bytes += char(value >> (8 * i));
  }
  return bytes;
}

std::string little_endian(std::uint32_t value, int size) {
  std::string bytes = big_endian(value, size);
  return std::string(bytes.rbegin(), bytes.rend());
}

std::string patched(std::string bytes, std::size_t at, const std::string& piece) {
  return bytes.replace(at, piece.size(), piece);
}

std::string cut(std::string bytes, std::size_t dropped) {
  bytes.resize(bytes.size() - dropped);
  return bytes;
}

// A JPEG whose frame header claims width x height.
std::string jpeg_claiming(unsigned width, unsigned height) {
  const std::string jpeg = marked_jpeg(8, 8);
  // Baseline frame header: marker, length, precision, then height and width.
  const std::size_t frame = jpeg.find("\xFF\xC0");
  return patched(jpeg, frame + 5, big_endian(height, 2) + big_endian(width, 2));
}

// A PNG whose header chunk claims width x height, with the chunk's checksum to match.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  const std::vector<std::uint8_t> encoded = encode_png(Raster(1, 1));
  std::string png(encoded.begin(), encoded.end());
  // The signature (8 bytes), then IHDR: length, type, width and height, ...
  png = patched(png, 16, big_endian(width, 4) + big_endian(height, 4));
  // ... and the checksum of type and data (17 bytes).
  const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + 12);
  png = patched(png, 29, big_endian(static_cast<std::uint32_t>(crc32(0, chunk, 17)), 4));
  return png;
}

// A PNG of varied pixels, so that its image data spans more than a few bytes.
std::string varied_png() {
  Raster image(32, 32);
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    image.rgba[i] = std::uint8_t(i * 7919 % 251);
  }
  const std::vector<std::uint8_t> encoded = encode_png(image);
  return std::string(encoded.begin(), encoded.end());
}

struct DamagedCase {
  std::string name;
  std::string file;
  std::function<std::string()> bytes;
  std::string message;  // a part of the error's message
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
  *out << c.name;
}

class DamagedSealFile : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSealFile, FailsWithAClearMessage) {
  const DamagedCase& c = GetParam();
  test::TempDir temp;
  test::write_file(temp / c.file, c.bytes());

  try {
    load_seal_image(temp / c.file);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

// The bombs claim 60000 x 50000 pixels in a few dozen bytes: they must fail before anything of
// that size is allocated.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSealFile,
    testing::Values(
        DamagedCase{"JpegBomb", "seal.jpg", [] { return jpeg_claiming(60000, 50000); },
                    "Cannot decode image: 60000x50000 pixels exceeds the limit of 67108864"},
        DamagedCase{"PngBomb", "seal.png", [] { return png_claiming(60000, 50000); },
                    "Cannot decode PNG: 60000x50000 pixels exceeds the limit of 67108864"},
        // Within the pixel bound, but resizing it would take tables as wide as it.
        DamagedCase{"PngOneRowBomb", "seal.png", [] { return png_claiming(900000, 1); },
                    "Cannot decode PNG: 900000x1 pixels exceeds the limit of 16384 pixels a "
                    "side"},
        DamagedCase{"JpegOneColumnBomb", "seal.jpg", [] { return jpeg_claiming(1, 60000); },
                    "Cannot decode image: 1x60000 pixels exceeds the limit of 16384 pixels a "
                    "side"},
        DamagedCase{"BmpBomb", "seal.bmp",
                    [] {
                      // BITMAPINFOHEADER: width and height (little-endian) at bytes 18 and 22.
                      return patched(data_file("blue-seal.bmp"), 18,
                                     little_endian(60000, 4) + little_endian(50000, 4));
                    },
                    "Cannot decode image: image dimensions (60000 x 50000) out of range"},
        DamagedCase{"GifBomb", "seal.gif",
                    [] {
                      // The logical screen's width and height, little-endian, at bytes 6 and 8.
                      return patched(data_file("red-seal.gif"), 6,
                                     little_endian(60000, 2) + little_endian(50000, 2));
                    },
                    "Cannot decode image: image dimensions might overflow"},
        // Found by the fuzzer: a 4 x 13076 screen whose one frame claims 65535 x 63487 pixels,
        // which MuPDF would fill up byte by byte.
        DamagedCase{"GifFrameBomb", "seal.gif",
                    [] {
                      return std::string(
                          "GIF89a\x04\x00\x14\x33\xf0\x00\x00\xff\x10\x00\x00\x00\x00"
                          "\x21\xf9\x04\xf7\x00\x00\x00\x00\x2c\x00\x00\x00\x00\xff\xff"
                          "\xff\xf7\x00\x02\x04\x84\x8f\x09\x05\x00\x3b",
                          45);
                    },
                    "Cannot decode image: 65535x63487 pixels exceeds the limit of 67108864"},
        DamagedCase{"JpegCutInItsScan", "seal.jpg", [] { return cut(marked_jpeg(24, 16), 10); },
                    "Cannot decode image: the data ends early (premature end"},
        DamagedCase{"BmpCutInItsPixels", "seal.bmp",
                    [] { return cut(data_file("blue-seal.bmp"), 6); },
                    "Cannot decode image: the data ends early (premature end"},
        DamagedCase{"GifCutInItsPixels", "seal.gif",
                    [] { return cut(data_file("red-seal.gif"), 6); },
                    "Cannot decode image: premature end"},
        DamagedCase{"PngCutInItsPixels", "seal.png", [] { return cut(varied_png(), 20); },
                    "Cannot decode PNG: the data ends early"},
        DamagedCase{"TiffBomb", "seal.tif",
                    [] { return tiff_of(Raster(1, 1), {"bomb"}, std::pair(60000u, 50000u)); },
                    "Cannot decode TIFF: 60000x50000 pixels exceeds the limit of 67108864"},
        DamagedCase{"TiffWithDamagedPixels", "seal.tif",
                    [] {
                      const std::string tiff =
                          tiff_of(varied_seal(40, 24),
                                  {"damaged", 8, false, false, COMPRESSION_ADOBE_DEFLATE});
                      // The first strip's deflate stream starts right after the 8-byte header.
                      return patched(tiff, 8, std::string(12, '\xff'));
                    },
                    "Cannot decode TIFF: ZIPDecode"},
        DamagedCase{"EmptyFile", "seal.jpg", [] { return std::string(); },
                    "Cannot decode image: unknown image file format"},
        DamagedCase{"TextFile", "seal.gif", [] { return std::string("just some text"); },
                    "Cannot decode image: unknown image file format"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
