#pragma once

// Opening and saving whole PDF documents.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "pdf/mupdf.h"

namespace vardelle {

// Opens the PDF file at `path` with `ctx`. Files up to 256 MiB are read whole first. Throws Error
// "Cannot open PDF: {MuPDF's message}", or "Cannot open PDF: password required" for a file that
// needs a user password (MuPDF would count its pages, render them blank and save a corrupted
// copy).
mupdf::Document open_document(mupdf::Context& ctx, const std::filesystem::path& path);

// The same over a file's bytes, which are copied.
mupdf::Document open_document(mupdf::Context& ctx, std::span<const std::uint8_t> bytes);

// Whether the document is encrypted (it has an /Encrypt dictionary). Throws Error with MuPDF's
// message.
bool is_encrypted(fz_context* ctx, pdf_document* doc);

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

// Reads every object of the document once, so that damage MuPDF repairs on reading is met now,
// before any change. An object that cannot be read is left as it is.
void read_every_object(mupdf::Document& doc);

// Writes the whole document (a full rewrite with MuPDF's default options; an encrypted document's
// streams other than images and fonts decoded and compressed again; a document whose
// cross-reference is mostly unused numbers, has_sparse_numbers, numbered again from 1 without the
// objects nothing refers to) into a TemporaryFile in the folder of `output`, creating that folder,
// closes the document, hands the written file to `check` and, unless that throws, renames the
// file over `output`. Several threads may save into one folder at once. Throws LostToRepair when
// MuPDF repaired the document while writing it, WriteFailed when it could not write it, Error
// with the reason of another failure, or what `check` throws; the temporary file is then removed
// and an earlier file at `output` stays as it was.
void save_document(mupdf::Document doc, const std::filesystem::path& output,
                   const std::function<void(const std::filesystem::path& written)>& check);

}  // namespace vardelle
