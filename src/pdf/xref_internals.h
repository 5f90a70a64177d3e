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

}  // namespace vardelle
