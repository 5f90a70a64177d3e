#pragma once

// The engine's one reach into MuPDF's cross-reference internals (pdf_get_xref_entry and the
// entry's fields), kept here so that a MuPDF upgrade has one place to check. Checked against
// MuPDF 1.21.1, Debian 12's libmupdf-dev.

#include <mupdf/pdf.h>

namespace vardelle {

// The first change to an object MuPDF has read from the file moves it to the document's changed
// objects and leaves a deep copy of it behind: for a long document, copies of every page and of
// its resources were about a tenth of the stamping time. An object moved before MuPDF reads it
// is read straight into the changed objects and changes in place. A full save writes every
// object either way, so the output is the same. Does nothing to an object already read or
// never stored. C calls only: call inside a guarded call.
void move_before_reading(fz_context* ctx, pdf_document* doc, int num);

// Whether most numbers of the document's cross-reference name no object: its length is above
// twice the number of objects in use (stored, in an object stream or added) plus 1000, as with a
// file whose only high object is numbered 8,388,000. Written as it is, such a document takes 20
// bytes of the file for every number, in use or not. Reads no object; stops counting as soon as
// the answer is no. C calls only: call inside a guarded call.
bool has_sparse_numbers(fz_context* ctx, pdf_document* doc);

}  // namespace vardelle
