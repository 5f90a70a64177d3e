#pragma once

// Reading a PDF file for MuPDF in large reads: MuPDF's own file stream asks for 4 KB at a time, a
// system call each, which was most of the time spent on a file of scanned pages. On Windows the
// file is opened shared for deletion, as a file being written is: a program ending while it reads
// a file it wrote can still remove that file. C calls that throw MuPDF errors: call them inside a
// guarded call.

#include <cstddef>

#include <mupdf/fitz.h>

namespace vardelle {

// A stream over the file at `path` (UTF-8), read as MuPDF asks for it, 64 KB a system call.
fz_stream* open_chunked(fz_context* ctx, const char* path);

// The whole file at `path` (UTF-8), expected to hold about `expected` bytes, in as few reads as
// the system allows.
fz_buffer* read_whole_file(fz_context* ctx, const char* path, std::size_t expected);

}  // namespace vardelle
