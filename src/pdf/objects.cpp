/*
 * Writes and reads PDF objects through MuPDF's C API. Functions that hold temporary references use
 * fz_try, fz_always and fz_rethrow, so the references are dropped on both paths and the error
 * still reaches the caller's guarded call. count_page_images alone makes its own guarded call.
 */
#include "pdf/objects.h"

#include <charconv>
#include <string_view>

#include "pdf/mupdf.h"

namespace vardelle {

void append_pdf_number(std::string& out, double value) {
  // Room for any double with four decimals (the largest has 309 digits before the point).
  char text[330];
  // Fixed notation with four decimals always writes a point and four digits after it, for example
  // 2.5 as "2.5000" and 10 as "10.0000".
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
  // The point stops this loop, so the zeros of "10" stay: "10.0000" becomes "10.", then "10".
  while (end[-1] == '0') {
    --end;
  }
  if (end[-1] == '.') {
    --end;
  }
  const std::string_view number(text, std::size_t(end - text));
  // A tiny negative such as -0.00001 rounds to "-0.0000", which trims to "-0".
  out += number == "-0" ? "0" : number;
}

pdf_obj* add_image_stream(fz_context* ctx, pdf_document* doc, int width, int height,
                          pdf_obj* colorspace, pdf_obj* smask, const std::uint8_t* data,
                          std::size_t size, bool predicted) {
  pdf_obj* dict = pdf_new_dict(ctx, doc, 8);
  fz_buffer* buf = nullptr;
  pdf_obj* ref = nullptr;
  // fz_var keeps these values readable in fz_always after a longjmp out of fz_try.
  fz_var(buf);
  fz_var(ref);
  fz_try(ctx) {
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
    pdf_dict_put_int(ctx, dict, PDF_NAME(Width), width);
    pdf_dict_put_int(ctx, dict, PDF_NAME(Height), height);
    pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), 8);
    pdf_dict_put(ctx, dict, PDF_NAME(ColorSpace), colorspace);
    pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
    if (smask != nullptr) {
      pdf_dict_put(ctx, dict, PDF_NAME(SMask), smask);
    }
    if (predicted) {
      pdf_obj* parameters = pdf_dict_put_dict(ctx, dict, PDF_NAME(DecodeParms), 4);
      // Predictor 15 is PNG prediction with a filter byte at the head of each row; Colors is 3 for
      // DeviceRGB and 1 for anything else.
      pdf_dict_put_int(ctx, parameters, PDF_NAME(Predictor), 15);
      pdf_dict_put_int(ctx, parameters, PDF_NAME(Colors),
                       pdf_name_eq(ctx, colorspace, PDF_NAME(DeviceRGB)) ? 3 : 1);
      pdf_dict_put_int(ctx, parameters, PDF_NAME(BitsPerComponent), 8);
      pdf_dict_put_int(ctx, parameters, PDF_NAME(Columns), width);
    }
    buf = fz_new_buffer_from_copied_data(ctx, data, size);
    // The 1 tells pdf_add_stream the bytes are already encoded, matching the FlateDecode filter
    // set above.
    ref = pdf_add_stream(ctx, doc, buf, dict, 1);
  }
  fz_always(ctx) {
    // Dropped on success and on error alike; only the reference from pdf_add_stream is handed to
    // the caller.
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, dict);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return ref;
}

pdf_obj* add_plain_stream(fz_context* ctx, pdf_document* doc, const char* data, std::size_t size) {
  // Made before fz_try: if this call throws, nothing is held yet.
  fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char*)data, size);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
    // No dictionary and 0: the stream is stored with no filter.
    ref = pdf_add_stream(ctx, doc, buf, nullptr, 0);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return ref;
}

pdf_obj* as_dictionary(fz_context* ctx, pdf_obj* obj) {
  if (pdf_is_dict(ctx, obj)) {
    return pdf_resolve_indirect(ctx, obj);
  }
  // Anything neither a dictionary nor an array, null included, has length 0 and gives null.
  const int length = pdf_is_array(ctx, obj) ? pdf_array_len(ctx, obj) : 0;
  for (int i = 0; i < length; ++i) {
    if (pdf_is_dict(ctx, pdf_array_get(ctx, obj, i))) {
      return pdf_resolve_indirect(ctx, pdf_array_get(ctx, obj, i));
    }
  }
  return nullptr;
}

void own_xobjects(fz_context* ctx, pdf_document* doc, pdf_obj* resources) {
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  // A direct dictionary already belongs to `resources` and is kept. A missing one, an indirect one
  // that other dictionaries may share, or one written in another form is replaced.
  if (xobjects == nullptr || pdf_is_indirect(ctx, xobjects) || !pdf_is_dict(ctx, xobjects)) {
    pdf_obj* target = as_dictionary(ctx, xobjects);
    pdf_dict_put_drop(
        ctx, resources, PDF_NAME(XObject),
        target != nullptr ? pdf_deep_copy_obj(ctx, target) : pdf_new_dict(ctx, doc, 1));
  }
}

pdf_obj* add_resource_copy(fz_context* ctx, pdf_document* doc, pdf_obj* original) {
  pdf_obj* readable = as_dictionary(ctx, original);
  // Made outside fz_try, so a failure here leaves nothing to drop.
  pdf_obj* copy =
      readable != nullptr ? pdf_deep_copy_obj(ctx, readable) : pdf_new_dict(ctx, doc, 1);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
    // Done before the copy is added, so the added object already carries its own /XObject
    // dictionary.
    own_xobjects(ctx, doc, copy);
    ref = pdf_add_object(ctx, doc, copy);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, copy);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return ref;
}

fz_buffer* read_content(fz_context* ctx, pdf_document* doc, pdf_obj* contents) {
  fz_stream* stm = pdf_open_contents_stream(ctx, doc, contents);
  fz_buffer* bytes = nullptr;
  fz_var(bytes);
  fz_try(ctx) {
    // 16 KB is only the starting size of the buffer, which grows as the content needs.
    bytes = fz_read_all(ctx, stm, 16 * 1024);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stm);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return bytes;
}

int count_page_images(fz_context* ctx, pdf_obj* page) {
  int count = 0;
  mupdf::guarded(ctx, [&] {
    pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    const int n = pdf_dict_len(ctx, xobjects);
    for (int i = 0; i < n; ++i) {
      // Only image XObjects count; form XObjects in the same dictionary are skipped.
      pdf_obj* subtype = pdf_dict_get(ctx, pdf_dict_get_val(ctx, xobjects, i), PDF_NAME(Subtype));
      if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
        ++count;
      }
    }
  });
  return count;
}

}  // namespace vardelle
