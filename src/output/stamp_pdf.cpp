#include "output/stamp_pdf.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "app/paths.h"
#include "output/cross_page.h"
#include "output/log_format.h"
#include "output/page_stamper.h"
#include "output/seal_artwork.h"
#include "rules/page_selection.h"
#include "rules/placement.h"

namespace vardelle {
namespace fs = std::filesystem;
namespace {

// Reading the whole file first spares MuPDF a seek and a read for every object it loads
// (stamping and saving each visit every page) and leaves the input closed while the output is
// written. Larger files are read from disk as MuPDF needs them.
constexpr std::uintmax_t kReadWholeLimit = std::uintmax_t{256} * 1024 * 1024;

mupdf::Document open_pdf(mupdf::Context& ctx, const fs::path& input, const std::string& path) {
  fz_context* c = ctx.get();
  std::error_code error;
  const std::uintmax_t size = fs::file_size(input, error);
  const bool whole = !error && size <= kReadWholeLimit;
  pdf_document* handle = nullptr;
  try {
    mupdf::guarded(c, [&] {
      if (whole) {
        fz_buffer* bytes = fz_read_file(c, path.c_str());
        fz_stream* stream = nullptr;
        fz_var(stream);
        fz_try(c) {
          stream = fz_open_buffer(c, bytes);
          handle = pdf_open_document_with_stream(c, stream);
        }
        fz_always(c) {
          fz_drop_stream(c, stream);
          fz_drop_buffer(c, bytes);
        }
        fz_catch(c) {
          fz_rethrow(c);
        }
      } else {
        handle = pdf_open_document(c, path.c_str());
      }
    });
  } catch (const Error& e) {
    throw Error(std::string("Cannot open PDF: ") + e.what());
  }
  mupdf::Document doc(c, handle);
  // MuPDF would count such a file's pages, render them blank and save a corrupted copy.
  int locked = 0;
  mupdf::guarded(c, [&] { locked = pdf_needs_password(c, doc.get()); });
  if (locked != 0) {
    throw Error("Cannot open PDF: password required");
  }
  return doc;
}

// The file a document is written to. MuPDF's own file output asks the system for the file
// position before every object it writes, a system call each time; this one counts the bytes
// it has written instead. Its messages are MuPDF's.
class FileOutput {
 public:
  FileOutput() = default;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  // After a failure: the file is removed, so an error closing it does not matter.
  ~FileOutput() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  // Opens `path` for writing and returns an output writing to it, owned by the caller and used
  // only while this object lives. C calls only: runs inside a guarded call.
  fz_output* open(fz_context* ctx, const char* path) {
#ifdef _WIN32
    file_ = static_cast<FILE*>(fz_fopen_utf8(path, "wb"));  // `path` is UTF-8
#else
    file_ = std::fopen(path, "wb");
#endif
    if (file_ == nullptr) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open file '%s': %s", path, std::strerror(errno));
    }
    // MuPDF gathers the bytes in its own buffer and hands them over in large blocks.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    fz_output* out = fz_new_output(ctx, kBufferSize, this, write, nullptr, nullptr);
    out->tell = tell;
    return out;
  }

  // Closes the file once the output is closed (flushed). A file that does not close cleanly is
  // not complete: that fails the save. C calls only: runs inside a guarded call.
  void close(fz_context* ctx) {
    if (std::fclose(std::exchange(file_, nullptr)) != 0) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot fclose: %s", std::strerror(errno));
    }
  }

 private:
  static constexpr int kBufferSize = 64 * 1024;

  static void write(fz_context* ctx, void* state, const void* data, std::size_t size) noexcept {
    auto* self = static_cast<FileOutput*>(state);
    if (std::fwrite(data, 1, size, self->file_) != size) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot fwrite: %s", std::strerror(errno));
    }
    self->position_ += std::int64_t(size);
  }

  static std::int64_t tell(fz_context*, void* state) noexcept {
    return static_cast<FileOutput*>(state)->position_;
  }

  FILE* file_ = nullptr;
  std::int64_t position_ = 0;
};

// Writes the whole document to `path`, as pdf_save_document does but through FileOutput.
void write_pdf(fz_context* ctx, pdf_document* doc, const char* path) {
  FileOutput file;
  mupdf::guarded(ctx, [&] {
    fz_output* out = file.open(ctx, path);
    fz_try(ctx) {
      pdf_write_document(ctx, doc, out, &pdf_default_write_options);
      fz_close_output(ctx, out);
      file.close(ctx);
    }
    fz_always(ctx) {
      fz_drop_output(ctx, out);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
}

// A name no other save picks: the run may stamp into one folder from several threads.
fs::path temporary_path_for(const fs::path& output) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return output.parent_path() /
         fs::path(fmt::format(".{}.{:016x}.part", utf8_text(output.filename()), random()));
}

// Writes the document under a temporary name beside the output and renames it over the output
// once complete, closing the document first (an open file cannot be replaced everywhere).
void save_document(mupdf::Document doc, const fs::path& output, LogSink& log) {
  std::optional<fs::path> temporary;
  try {
    std::error_code error;
    const fs::path folder = output.parent_path();
    if (!folder.empty()) {
      fs::create_directories(folder, error);
      if (error) {
        throw Error(fmt::format("Cannot create folder {}: {}", utf8_text(folder), error.message()));
      }
    }
    temporary = temporary_path_for(output);
    const std::string temporary_text = utf8_text(*temporary);
    write_pdf(doc.context(), doc.get(), temporary_text.c_str());
    { mupdf::Document closing = std::move(doc); }
    fs::rename(*temporary, output, error);
    if (error) {
      throw Error(fmt::format("Cannot replace {}: {}", utf8_text(output), error.message()));
    }
  } catch (const std::exception& e) {
    if (temporary) {
      std::error_code ignored;
      fs::remove(*temporary, ignored);
    }
    log.line(fmt::format("[stamp_pdf] Failed to save PDF: {}", e.what()));
    throw;
  }
  log.line("[stamp_pdf] PDF saved successfully");
}

void stamp_pages(mupdf::Document& doc, const SealArtwork& seal, const StampSettings& settings,
                 int total, LogSink& log) {
  const std::vector<int> pages = pages_to_stamp(settings.stamp_mode, settings.custom_pages, total);
  PageStamper stamper(doc, int(pages.size()));
  std::optional<ImageObject> seal_object;  // added once, on the first page that shows it
  const double size = settings.stamp_size;

  for (int i : pages) {
    if (i >= total) {
      continue;
    }
    const int n = i + 1;
    const PageGeometry geometry = stamper.geometry(i);
    const double width = geometry.page_rect.x1 - geometry.page_rect.x0;
    const double height = geometry.page_rect.y1 - geometry.page_rect.y0;
    if (width <= 0 || height <= 0) {
      log.line(fmt::format("[stamp_pdf] Page {}: Invalid page size, skipping", n));
      continue;
    }
    const int r = geometry.rotation;
    if (r != 0) {
      log.line(fmt::format("[stamp_pdf] Page {}: Detected rotation {} degrees", n, r));
    }
    const Placement place =
        clamp_to_page(place_in_corner(width, height, size, size, kCornerMargin,
                                      settings.stamp_x_offset, settings.stamp_y_offset),
                      width, height, size, size);
    const fz_rect rect =
        fz_make_rect(float(place.x), float(place.y), float(place.x + size), float(place.y + size));
    if (fz_is_empty_rect(rect) || fz_is_infinite_rect(rect)) {
      log.line(fmt::format("[stamp_pdf] Page {}: Invalid rect, skipping", n));
      continue;
    }
    log.line(fmt::format("[stamp_pdf] Page {}: position ({}, {}), rotation={}", n,
                         fixed(place.x, 1), fixed(place.y, 1), r));
    try {
      if (!seal_object) {
        seal_object = seal.pixmap_failure() ? stamper.add_png_image(seal.stamp_data())
                                            : stamper.add_image(seal.deflated());
      }
      stamper.draw(i, geometry, *seal_object, rect);
      log.line("[stamp_pdf]   Stamp inserted successfully");
    } catch (const std::exception& e) {
      log.line(fmt::format("[stamp_pdf]   Failed to insert stamp: {}", e.what()));
      continue;
    }
    if (r != 0) {
      log.line(fmt::format("[stamp_pdf]   Restored rotation to {}", r));
    }
  }
}

}  // namespace

SealCache::SealCache() = default;

SealCache::~SealCache() = default;

std::shared_ptr<const SealArtwork> SealCache::find_or_make(
    const SealImage& seal, int size, int rotation, int opacity,
    const std::function<std::shared_ptr<const SealArtwork>()>& make) {
  std::lock_guard lock(mutex_);
  if (artwork_ && seal_ == seal && size_ == size && rotation_ == rotation && opacity_ == opacity) {
    return artwork_;
  }
  std::shared_ptr<const SealArtwork> made = make();
  seal_ = seal;
  size_ = size;
  rotation_ = rotation;
  opacity_ = opacity;
  artwork_ = made;
  return made;
}

void stamp_pdf(mupdf::Context& ctx, const fs::path& input_path, const fs::path& output_path,
               const StampSettings& settings, const SealImage& stamp_image, LogSink& log,
               SealCache* cache) {
  const std::string input_text = utf8_text(input_path);
  const std::string output_text = utf8_text(output_path);
  log.line("\n[stamp_pdf] Processing: " + input_text);
  log.line("[stamp_pdf] Output: " + output_text);

  std::error_code error;
  if (!fs::exists(input_path, error)) {
    throw Error("Input file not found: " + input_text);
  }
  mupdf::Document doc = open_pdf(ctx, input_path, input_text);
  int total = 0;
  try {
    total = page_count(doc);
  } catch (const Error& e) {
    throw Error(std::string("Cannot open PDF: ") + e.what());
  }
  log.line(fmt::format("[stamp_pdf] PDF opened: {} pages", total));

  const double opacity = settings.stamp_opacity / 100.0;
  log.line(fmt::format("[stamp_pdf] Settings: mode={}, size={}, opacity={}", settings.stamp_mode,
                       settings.stamp_size, decimal(opacity)));
  if (!stamp_image) {
    throw Error("Stamp image not set");
  }

  auto make = [&] {
    return std::make_shared<const SealArtwork>(ctx.get(), *stamp_image, settings.stamp_size,
                                               settings.stamp_rotation, opacity);
  };
  const std::shared_ptr<const SealArtwork> seal =
      cache != nullptr ? cache->find_or_make(stamp_image, settings.stamp_size,
                                             settings.stamp_rotation, settings.stamp_opacity, make)
                       : make();
  if (seal->pixmap_failure()) {
    log.line("Warning: Could not create Pixmap, using direct insertion: " +
             *seal->pixmap_failure());
  }

  if (settings.stamp_mode == StampMode::CROSS_PAGE) {
    log.line("[stamp_pdf] Cross page mode");
    stamp_cross_page(
        doc, [&] { return seal->seam(); }, settings.cross_position, settings.stamp_size,
        settings.stamp_x_offset, settings.stamp_y_offset, log);
  } else {
    stamp_pages(doc, *seal, settings, total, log);
    log.line("[stamp_pdf] Saving to: " + output_text);
  }
  save_document(std::move(doc), output_path, log);
}

}  // namespace vardelle
