/*
 * Decodes the first image of a TIFF held in memory into straight RGBA with libtiff, and keeps its
 * Orientation tag for the caller to apply. decode_tiff hands libtiff a MemoryFile through
 * callbacks that read, seek, size and map the span, while writes and closes do nothing. libtiff's
 * first error is captured in a message string and its warnings are dropped. The claimed size is
 * checked before TIFFRGBAImage decodes into packed 32-bit pixels, which unpack_straight turns from
 * premultiplied into straight colour.
 */
#include "panels/tiff_image.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "rules/error.h"

namespace vardelle {

namespace {

// libtiff reads the file from memory through these, with `handle` pointing to a MemoryFile.
struct MemoryFile {
  // The span must outlive the TIFF handle, since every read copies from it directly.
  std::span<const std::uint8_t> bytes;
  // The read position; a seek may leave it past the end of the bytes.
  toff_t at = 0;
};

MemoryFile& file_of(thandle_t handle) {
  return *static_cast<MemoryFile*>(handle);
}

tmsize_t read_memory(thandle_t handle, void* into, tmsize_t size) {
  MemoryFile& file = file_of(handle);
  // Past the end nothing is left: with 10 bytes and `at` at 12, `left` is 0, so the copy moves
  // nothing and the read returns 0.
  const toff_t left = file.at < file.bytes.size() ? file.bytes.size() - file.at : 0;
  const toff_t count = std::min<toff_t>(left, size < 0 ? 0 : toff_t(size));
  std::memcpy(into, file.bytes.data() + file.at, count);
  file.at += count;
  return tmsize_t(count);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = file_of(handle);
  // Any whence other than SEEK_CUR or SEEK_END counts from the start.
  const toff_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.bytes.size() : 0;
  file.at = base + offset;
  return file.at;
}

int close_nothing(thandle_t) {
  return 0;
}

toff_t memory_size(thandle_t handle) {
  return file_of(handle).bytes.size();
}

// Hands libtiff the span itself as the mapped file, so it can read strips without copying; 1
// reports success.
int map_memory(thandle_t handle, void** base, toff_t* size) {
  MemoryFile& file = file_of(handle);
  *base = const_cast<std::uint8_t*>(file.bytes.data());
  *size = file.bytes.size();
  return 1;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

// The first error libtiff reports while reading one file; warnings are not kept.
int keep_first_error(TIFF*, void* user_data, const char* module, const char* format,
                     va_list arguments) {
  std::string& message = *static_cast<std::string*>(user_data);
  // Only the first error is kept; vsnprintf cuts the text at 511 characters.
  if (message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    message = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : text;
  }
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct CloseTiff {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct FreeOptions {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct EndRgbaImage {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// libtiff's RGBA output premultiplies the colour by the alpha; the engine's rasters are straight.
void unpack_straight(const std::uint32_t* packed, Raster& into) {
  std::uint8_t* out = into.rgba.data();
  for (std::size_t i = 0, n = std::size_t(into.width) * into.height; i < n; ++i, out += 4) {
    const std::uint32_t p = packed[i];
    const unsigned alpha = TIFFGetA(p);
    const unsigned channels[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
    for (int c = 0; c < 3; ++c) {
      // A zero alpha gives black. Otherwise the colour is divided back out, rounded. For example,
      // alpha 128 and channel 64 give (16320 + 64) / 128 = 128.
      out[c] = alpha == 0 ? 0
               : alpha == 255
                   ? std::uint8_t(channels[c])
                   : std::uint8_t(std::min(255u, (channels[c] * 255 + alpha / 2) / alpha));
    }
    out[3] = std::uint8_t(alpha);
  }
}

}  // namespace

bool is_tiff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) {
    return false;
  }
  // Little-endian files start "II" and hold the version in byte 2, with 0 in byte 3; big-endian
  // files start "MM" and hold it in byte 3. The version is 42 for classic TIFF and 43 for BigTIFF.
  const bool little = bytes[0] == 'I' && bytes[1] == 'I' && bytes[3] == 0;
  const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0;
  const std::uint8_t version = little ? bytes[2] : bytes[3];
  return (little || big) && (version == 42 || version == 43);
}

TiffImage decode_tiff(std::span<const std::uint8_t> bytes) {
  std::string message;
  const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_first_error, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
  // No single buffer of the decoder may outgrow the largest raster the engine makes.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxRasterPixels * 4);
  const auto fail = [&](const char* what) -> Error {
    return Error("Cannot decode TIFF: " + (message.empty() ? std::string(what) : message));
  };

  MemoryFile file{bytes};
  const std::unique_ptr<TIFF, CloseTiff> tiff(
      TIFFClientOpenExt("seal", "rm", &file, read_memory, write_nothing, seek_memory, close_nothing,
                        memory_size, map_memory, unmap_nothing, options.get()));
  if (!tiff) {
    throw fail("not a TIFF file");
  }
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // A missing width or height tag leaves 0 here. The check runs before any pixel buffer is
  // allocated.
  if (const std::optional<std::string> problem = raster_size_problem(width, height)) {
    throw Error("Cannot decode TIFF: " + *problem);
  }
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);

  char refusal[1024] = "";
  TIFFRGBAImage reader{};
  // Stopping at the first unreadable strip or tile: a seal with a blank band is a damaged file.
  if (TIFFRGBAImageBegin(&reader, tiff.get(), 1, refusal) == 0) {
    throw fail(refusal);
  }
  // Set up only after Begin succeeds, so TIFFRGBAImageEnd never runs on a reader that was never
  // begun.
  const std::unique_ptr<TIFFRGBAImage, EndRgbaImage> ending(&reader);
  // Asking for the file's own orientation leaves the rows as stored; the caller turns them.
  reader.req_orientation = orientation;
  // The product is taken in size_t; the size check above already bounds it.
  std::vector<std::uint32_t> packed(std::size_t(width) * height);
  if (TIFFRGBAImageGet(&reader, packed.data(), width, height) == 0) {
    throw fail("the image data cannot be read");
  }
  TiffImage image{Raster(int(width), int(height)),
                  orientation >= 1 && orientation <= 8 ? orientation : 1};
  unpack_straight(packed.data(), image.stored);
  return image;
}

}  // namespace vardelle
