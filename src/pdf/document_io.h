#pragma once

// Opening and saving whole PDF documents.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pdf/mupdf.h"

namespace vardelle {

// How open_document reads a file.
enum class Reading {
  // Files up to 256 MiB read whole first, in a few large reads, and closed: for a document kept
  // open while the user looks at it (the preview). Larger files are read as needed.
  kWhole,
  // Read as needed, 64 KB a system call, a seek within the chunk read last costing none: for
  // documents read once through (stamping, checking), whose large streams are copied or skipped
  // without ever being held whole.
  kAsNeeded,
};

// Opens the PDF file at `path` with `ctx`. On Windows the file is read shared for deletion.
// Throws Error "Cannot open PDF: {MuPDF's message}", or "Cannot open PDF: password required" for
// a file that needs a user password (MuPDF would count its pages, render them blank and save a
// corrupted copy).
mupdf::Document open_document(mupdf::Context& ctx, const std::filesystem::path& path,
                              Reading reading = Reading::kWhole);

// The same over a file's bytes, which are copied.
mupdf::Document open_document(mupdf::Context& ctx, std::span<const std::uint8_t> bytes);

// Whether the document is encrypted (it has an /Encrypt dictionary). Throws Error with MuPDF's
// message.
bool is_encrypted(fz_context* ctx, pdf_document* doc);

// Whether the document carries a signed signature field: a form field of type /Sig (its own or
// inherited) whose value is a signature dictionary. Throws Error with MuPDF's message.
bool is_signed(fz_context* ctx, pdf_document* doc);

// MuPDF met damage after the document was opened (reading an object whose cross-reference entry
// is wrong) and rebuilt the cross-reference from the file, which drops every change made in
// memory since: the work on the document is lost.
class LostToRepair : public Error {
 public:
  using Error::Error;
};

// MuPDF could not write the document out: an object it reads only then is damaged beyond what it
// repairs. Not a failure of the file system, which throws Error.
class WriteFailed : public Error {
 public:
  using Error::Error;
};

// Whether MuPDF has repaired the document, at opening or since.
bool was_repaired(mupdf::Document& doc);

// Why the document cannot be saved as an incremental update of the file it was read from (it was
// repaired, or its cross-reference mixes tables and streams), or nothing when it can.
std::optional<std::string> incremental_update_problem(mupdf::Document& doc);

// Reads every object of the document once, so that damage MuPDF repairs on reading is met now,
// before any change. An object that cannot be read is left as it is.
void read_every_object(mupdf::Document& doc);

// How save_document writes a document.
enum class SaveMode {
  // A full rewrite with MuPDF's default options; an encrypted document's streams other than
  // images and fonts decoded and compressed again; a document whose cross-reference is mostly
  // unused numbers (has_sparse_numbers) numbered again from 1 without the objects nothing refers
  // to.
  kRewrite,
  // The bytes of the file the document was read from, as they were, then what changed since as an
  // incremental update: the signatures of the original still verify. Only for a document that
  // incremental_update_problem finds none in.
  kIncremental,
};

// Writes the document as `mode` says into a TemporaryFile in the folder of `output`, creating
// that folder, closes the document, hands the written file to `check` and, unless that throws,
// renames the file over `output`. Several threads may save into one folder at once. Throws
// LostToRepair when MuPDF repaired the document while writing it, WriteFailed when it could not
// write it, Error with the reason of another failure, or what `check` throws; the temporary file is
// then removed and an earlier file at `output` stays as it was.
void save_document(mupdf::Document doc, const std::filesystem::path& output,
                   const std::function<void(const std::filesystem::path& written)>& check,
                   SaveMode mode = SaveMode::kRewrite);

}  // namespace vardelle
