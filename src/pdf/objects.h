#pragma once

// Writing PDF objects: numbers in content streams, image and content streams, resource
// dictionaries. The functions taking an fz_context make only MuPDF C calls and throw MuPDF
// errors: call them inside a guarded call. Results named "new reference" belong to the caller.

#include <cstddef>
#include <cstdint>
#include <string>

#include <mupdf/pdf.h>

namespace vardelle {

// Appends `value` as a PDF number: plain decimal (PDF has no exponent notation), four decimals
// at most, trailing zeros dropped, never "-0".
void append_pdf_number(std::string& out, double value);

// Adds an 8-bit image XObject of `colorspace` (DeviceRGB or DeviceGray) whose `size` bytes at
// `data` are already deflated, with `smask` (may be null) as its soft mask; `predicted` when its
// rows carry PNG filter bytes. Returns a new reference.
pdf_obj* add_image_stream(fz_context* ctx, pdf_document* doc, int width, int height,
                          pdf_obj* colorspace, pdf_obj* smask, const std::uint8_t* data,
                          std::size_t size, bool predicted = false);

// Adds an unfiltered stream holding `size` bytes at `data`. Returns a new reference.
pdf_obj* add_plain_stream(fz_context* ctx, pdf_document* doc, const char* data, std::size_t size);

// `obj` read as a dictionary where it can be: a dictionary itself, or the first dictionary in an
// array written in a dictionary's place (as some writers do with /Resources and /XObject);
// otherwise null. Borrowed.
pdf_obj* as_dictionary(fz_context* ctx, pdf_obj* obj);

// Gives `resources` an /XObject dictionary of its own, so names added to it reach no other
// dictionary: a copy of the one it has (as_dictionary), or a new one.
void own_xobjects(fz_context* ctx, pdf_document* doc, pdf_obj* resources);

// A copy of a resources dictionary (as_dictionary of `original`; an empty one for anything else)
// with an /XObject dictionary of its own, added as a new indirect object. Returns a new
// reference.
pdf_obj* add_resource_copy(fz_context* ctx, pdf_document* doc, pdf_obj* original);

// A page's /Contents (a stream or an array of streams) as one run of bytes, decoded and joined
// as MuPDF's lexer reads them. Returns a new buffer.
fz_buffer* read_content(fz_context* ctx, pdf_document* doc, pdf_obj* contents);

// How many image XObjects the resources of `page` (a page dictionary, inherited resources
// included) list. Throws Error with MuPDF's message.
int count_page_images(fz_context* ctx, pdf_obj* page);

}  // namespace vardelle
