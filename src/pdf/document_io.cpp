#include "pdf/document_io.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "pdf/file_reading.h"
#include "pdf/temporary_file.h"
#include "pdf/xref_internals.h"
#include "rules/paths.h"
#include "rules/shown_text.h"

namespace vardelle {
namespace fs = std::filesystem;
namespace {

// A document read whole (Reading::kWhole) leaves its file closed while it is shown; a larger one
// is read from disk as MuPDF needs it.
constexpr std::uintmax_t kReadWholeLimit = std::uintmax_t{256} * 1024 * 1024;

// Opens a document over `stream`, which it takes over. C calls only: runs inside a guarded call.
pdf_document* open_stream(fz_context* c, fz_stream* stream) {
  pdf_document* handle = nullptr;
  fz_var(handle);
  fz_try(c) {
    handle = pdf_open_document_with_stream(c, stream);
  }
  fz_always(c) {
    fz_drop_stream(c, stream);
  }
  fz_catch(c) {
    fz_rethrow(c);
  }
  return handle;
}

// Opens a document over `bytes`, which it takes over. C calls only: runs inside a guarded call.
pdf_document* open_buffer(fz_context* c, fz_buffer* bytes) {
  fz_stream* stream = nullptr;
  fz_var(stream);
  fz_try(c) {
    stream = fz_open_buffer(c, bytes);
  }
  fz_always(c) {
    fz_drop_buffer(c, bytes);
  }
  fz_catch(c) {
    fz_rethrow(c);
  }
  return open_stream(c, stream);
}

// The document `open` opens (C calls only), as open_document reports it.
template <typename Open>
mupdf::Document open_checked(mupdf::Context& ctx, Open&& open) {
  fz_context* c = ctx.get();
  pdf_document* handle = nullptr;
  try {
    mupdf::guarded(c, [&] { handle = open(); });
  } catch (const Error& e) {
    // What MuPDF's repair says when it finds nothing of a PDF in the file.
    const std::string_view reason = e.what();
    throw Error(reason == "no objects found"
                    ? "Cannot open PDF: the file is damaged or not a PDF (no objects found)"
                    : std::string("Cannot open PDF: ") + e.what());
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
  // Takes over `file`, open for writing.
  explicit FileOutput(std::FILE* file) : file_(file) {
    // MuPDF gathers the bytes in its own buffer and hands them over in large blocks.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  // After a failure: the file is removed, so an error closing it does not matter.
  ~FileOutput() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  // An output writing to the file, owned by the caller and used only while this object lives.
  // C calls only: runs inside a guarded call.
  fz_output* open(fz_context* ctx) {
    fz_output* out = fz_new_output(ctx, kBufferSize, this, write, nullptr, nullptr);
    out->tell = tell;
    // An incremental update first reads the file back to compare it with the original. The file
    // is new, so it reads nothing, copies the original in and writes on at the end: the output
    // only ever stands at its end.
    out->as_stream = read_back;
    out->seek = seek;
    out->truncate = truncate;
    return out;
  }

  // Whether writing or closing the file failed.
  bool failed() const { return failed_; }

  // Closes the file once the output is closed (flushed). A file that does not close cleanly is
  // not complete: that fails the save. C calls only: runs inside a guarded call.
  void close(fz_context* ctx) {
    if (std::fclose(std::exchange(file_, nullptr)) != 0) {
      failed_ = true;
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot fclose: %s", std::strerror(errno));
    }
  }

 private:
  static constexpr int kBufferSize = 64 * 1024;

  static void write(fz_context* ctx, void* state, const void* data, std::size_t size) noexcept {
    auto* self = static_cast<FileOutput*>(state);
    if (std::fwrite(data, 1, size, self->file_) != size) {
      self->failed_ = true;
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot fwrite: %s", std::strerror(errno));
    }
    self->position_ += std::int64_t(size);
  }

  static std::int64_t tell(fz_context*, void* state) noexcept {
    return static_cast<FileOutput*>(state)->position_;
  }

  static fz_stream* read_back(fz_context* ctx, void* state) {
    if (static_cast<FileOutput*>(state)->position_ != 0) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read back a file being written");
    }
    return fz_open_memory(ctx, nullptr, 0);
  }

  static void seek(fz_context* ctx, void* state, std::int64_t offset, int whence) {
    const std::int64_t end = static_cast<FileOutput*>(state)->position_;
    if ((whence == SEEK_SET ? offset : end + offset) != end) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in a file being written");
    }
  }

  static void truncate(fz_context*, void*) {}

  std::FILE* file_ = nullptr;
  std::int64_t position_ = 0;
  bool failed_ = false;
};

// The options save_document writes the document with.
pdf_write_options write_options(fz_context* ctx, pdf_document* doc, SaveMode mode) {
  pdf_write_options options = pdf_default_write_options;
  if (mode == SaveMode::kIncremental) {
    options.do_incremental = 1;
    return options;
  }
  if (is_encrypted(ctx, doc)) {
    // Copying an encrypted stream as it is loses the data of some (an empty compressed stream
    // comes out empty under its old /Length); decoded and compressed again they come out whole.
    // Images and fonts keep their own compression.
    options.do_decompress = 1;
    options.do_compress = 1;
    options.do_compress_images = 1;
    options.do_compress_fonts = 1;
  }
  int sparse = 0;
  mupdf::guarded(ctx, [&] { sparse = has_sparse_numbers(ctx, doc); });
  if (sparse != 0) {
    // Numbered again from 1, the unused numbers take no room. Renumbering also drops the objects
    // nothing refers to, so a document numbered as usual is written as it is.
    options.do_garbage = 2;
  }
  return options;
}

// Writes the document to `file`, as pdf_save_document does but through FileOutput.
void write_pdf(fz_context* ctx, pdf_document* doc, std::FILE* file, SaveMode mode) {
  const pdf_write_options options = write_options(ctx, doc, mode);
  FileOutput output(file);
  try {
    mupdf::guarded(ctx, [&] {
      fz_output* out = output.open(ctx);
      fz_try(ctx) {
        pdf_write_document(ctx, doc, out, &options);
        fz_close_output(ctx, out);
        output.close(ctx);
      }
      fz_always(ctx) {
        fz_drop_output(ctx, out);
      }
      fz_catch(ctx) {
        fz_rethrow(ctx);
      }
    });
  } catch (const Error& e) {
    if (output.failed()) {
      throw;
    }
    throw WriteFailed(e.what());
  }
}

}  // namespace

bool is_encrypted(fz_context* ctx, pdf_document* doc) {
  int encrypted = 0;
  mupdf::guarded(ctx, [&] {
    encrypted = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt)) != nullptr;
  });
  return encrypted != 0;
}

mupdf::Document open_document(mupdf::Context& ctx, const fs::path& path, Reading reading) {
  try {
    require_regular_file(path);
  } catch (const Error& e) {
    throw Error(std::string("Cannot open PDF: ") + e.what());
  }
  fz_context* c = ctx.get();
  const std::string text = utf8_text(path);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (!error && size == 0) {
    throw Error("Cannot open PDF: the file is empty");
  }
  if (reading == Reading::kWhole && !error && size <= kReadWholeLimit) {
    return open_checked(ctx,
                        [&] { return open_buffer(c, read_whole_file(c, text.c_str(), size)); });
  }
  return open_checked(ctx, [&] { return open_stream(c, open_chunked(c, text.c_str())); });
}

mupdf::Document open_document(mupdf::Context& ctx, std::span<const std::uint8_t> bytes) {
  fz_context* c = ctx.get();
  return open_checked(ctx, [&] {
    return open_buffer(c, fz_new_buffer_from_copied_data(c, bytes.data(), bytes.size()));
  });
}

bool was_repaired(mupdf::Document& doc) {
  int repaired = 0;
  mupdf::guarded(doc.context(), [&] { repaired = pdf_was_repaired(doc.context(), doc.get()); });
  return repaired != 0;
}

void read_every_object(mupdf::Document& doc) {
  fz_context* ctx = doc.context();
  // The length is read again each time: a repair on the way may change it.
  for (int number = 1;; ++number) {
    int length = 0;
    mupdf::guarded(ctx, [&] { length = pdf_xref_len(ctx, doc.get()); });
    if (number >= length) {
      return;
    }
    try {
      mupdf::guarded(ctx, [&] { pdf_drop_obj(ctx, pdf_load_object(ctx, doc.get(), number)); });
    } catch (const Error&) {
      // An object beyond repair: whoever needs it reports it.
    }
  }
}

bool is_signed(fz_context* ctx, pdf_document* doc) {
  // A field still to look at, kept, and whether a parent makes it a signature field (/FT is
  // inherited). Walked without recursion, each field once, however deep or tangled the tree.
  std::vector<std::pair<mupdf::Obj, bool>> to_visit;
  const auto add_kids = [&](pdf_obj* kids, bool signature) {
    int count = 0;
    mupdf::guarded(ctx, [&] { count = pdf_array_len(ctx, kids); });
    for (int i = 0; i < count; ++i) {
      pdf_obj* kid = nullptr;
      mupdf::guarded(ctx, [&] { kid = pdf_keep_obj(ctx, pdf_array_get(ctx, kids, i)); });
      to_visit.emplace_back(mupdf::Obj(ctx, kid), signature);
    }
  };
  pdf_obj* fields = nullptr;
  int length = 0;
  mupdf::guarded(ctx, [&] {
    fields = pdf_keep_obj(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields"));
    length = pdf_xref_len(ctx, doc);
  });
  add_kids(mupdf::Obj(ctx, fields).get(), false);
  std::vector<bool> visited(std::size_t(std::max(length, 0)));
  while (!to_visit.empty()) {
    const mupdf::Obj field = std::move(to_visit.back().first);
    const bool inherited = to_visit.back().second;
    to_visit.pop_back();
    int number = 0;
    int is_signature = 0;
    int has_value = 0;
    pdf_obj* kids = nullptr;
    mupdf::guarded(ctx, [&] {
      number = pdf_to_num(ctx, field.get());
      pdf_obj* type = pdf_dict_get(ctx, field.get(), PDF_NAME(FT));
      is_signature = type != nullptr ? pdf_name_eq(ctx, type, PDF_NAME(Sig)) : inherited;
      // A signed field's value is its signature dictionary (/Type /Sig, where given).
      pdf_obj* value = pdf_dict_get(ctx, field.get(), PDF_NAME(V));
      pdf_obj* value_type = pdf_dict_get(ctx, value, PDF_NAME(Type));
      has_value = pdf_is_dict(ctx, value) &&
                  (value_type == nullptr || pdf_name_eq(ctx, value_type, PDF_NAME(Sig)));
      kids = pdf_keep_obj(ctx, pdf_dict_get(ctx, field.get(), PDF_NAME(Kids)));
    });
    const mupdf::Obj owned_kids(ctx, kids);
    if (number > 0 && std::size_t(number) < visited.size()) {
      if (visited[std::size_t(number)]) {
        continue;
      }
      visited[std::size_t(number)] = true;
    }
    if (is_signature != 0 && has_value != 0) {
      return true;
    }
    add_kids(kids, is_signature != 0);
  }
  return false;
}

std::optional<std::string> incremental_update_problem(mupdf::Document& doc) {
  if (was_repaired(doc)) {
    return "the file is damaged and had to be repaired";
  }
  if (doc.get()->has_xref_streams && doc.get()->has_old_style_xrefs) {
    return "its cross-reference mixes tables and streams";
  }
  return std::nullopt;
}

void save_document(mupdf::Document doc, const fs::path& output,
                   const std::function<void(const fs::path& written)>& check, SaveMode mode) {
  const fs::path folder = output.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      throw Error(fmt::format("Cannot create folder {}: {}", shown_text(utf8_text(folder)),
                              error.message()));
    }
  }
  TemporaryFile temporary(folder);
  const bool repaired_before = was_repaired(doc);
  write_pdf(doc.context(), doc.get(), temporary.take_stream(), mode);
  if (!repaired_before && was_repaired(doc)) {
    throw LostToRepair("the file is damaged and was repaired while it was written");
  }
  // Closed before the rename: an open file cannot be replaced everywhere.
  { mupdf::Document closing = std::move(doc); }
  check(temporary.path());
  temporary.rename_to(output);
}

}  // namespace vardelle
