/*
 * Signs a PDF in two phases around writing it. add_signature, run on the document in memory, adds
 * a signature field whose dictionary holds a placeholder ByteRange and a zero-filled /Contents of
 * signature_room bytes. Once the file is written, complete_signature reads it back, finds the last
 * placeholder, works out the real byte range and pads it with spaces to the placeholder's width,
 * so no offset in the file moves. It then signs every byte outside the /Contents hex string with
 * the signer from new_pkcs7_signer and writes the range and the hex signature into the file in
 * place. The two calls must come in that order, with the file written between them.
 */
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document_io.h"
#include "signing/signing.h"
#include "signing/signing_keys.h"

namespace vardelle {
namespace fs = std::filesystem;
namespace {

// What the byte range holds until the file is written: as wide as any real range can be
// (offsets below 10^10), and found again in the written file by its text.
constexpr std::int64_t kRangePlaceholder = 2147483647;
// Ten digits for each number, so any offset below 10^10 fits in the same 36 characters;
// complete_signature searches the written file for exactly this text.
constexpr std::string_view kRangePlaceholderText = "[0 2147483647 2147483647 2147483647]";

// A field name no top-level field of the form has.
std::string new_field_name(fz_context* ctx, pdf_obj* fields) {
  // Tries Signature1, Signature2, … and returns the first name that no top-level field's /T
  // matches; fields nested under a parent are not compared.
  for (int n = 1;; ++n) {
    const std::string name = fmt::format("Signature{}", n);
    bool taken = false;
    mupdf::guarded(ctx, [&] {
      for (int i = 0; i < pdf_array_len(ctx, fields) && !taken; ++i) {
        taken = std::string_view(pdf_dict_get_text_string(ctx, pdf_array_get(ctx, fields, i),
                                                          PDF_NAME(T))) == name;
      }
    });
    if (!taken) {
      return name;
    }
  }
}

}  // namespace

void add_signature(fz_context* ctx, pdf_document* doc, pdf_obj* page, std::optional<fz_rect> box,
                   const SigningIdentity& identity, std::time_t when) {
  // Checked before anything in the document is changed.
  if (is_encrypted(ctx, doc)) {
    throw Error("an encrypted file cannot be signed");
  }
  pdf_obj* fields = nullptr;
  mupdf::guarded(ctx, [&] {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj* form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    if (!pdf_is_dict(ctx, form)) {
      // A document with no AcroForm, or a non-dictionary one, gets a new one; a missing or
      // non-array Fields is replaced the same way.
      form = pdf_dict_put_dict(ctx, root, PDF_NAME(AcroForm), 2);
    }
    fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
    if (!pdf_is_array(ctx, fields)) {
      fields = pdf_dict_put_array(ctx, form, PDF_NAME(Fields), 1);
    }
    // Signatures exist, and the file is changed only by appending from now on.
    pdf_dict_put_int(ctx, form, PDF_NAME(SigFlags), 3);
  });
  const std::string name = new_field_name(ctx, fields);
  // With no box the rectangle is all zeros, which makes an invisible field.
  const fz_rect rect = box.value_or(fz_make_rect(0, 0, 0, 0));
  // Zero bytes of this count are written as a hex string of 2 × room + 2 characters, brackets
  // included; complete_signature turns that width back into room.
  const std::size_t room = signature_room(identity);
  mupdf::guarded(ctx, [&] {
    pdf_obj* value = nullptr;
    pdf_obj* field = nullptr;
    pdf_obj* appearance = nullptr;
    fz_buffer* empty = nullptr;
    unsigned char* zeros = nullptr;
    fz_var(value);
    fz_var(field);
    fz_var(appearance);
    fz_var(empty);
    fz_var(zeros);
    fz_try(ctx) {
      // Each new object holds a reference that fz_always drops; the document and the dictionaries
      // that point to the object keep it alive.
      value = pdf_add_new_dict(ctx, doc, 8);
      pdf_dict_put(ctx, value, PDF_NAME(Type), PDF_NAME(Sig));
      pdf_dict_put(ctx, value, PDF_NAME(Filter), PDF_NAME(Adobe_PPKLite));
      pdf_dict_put_name(ctx, value, PDF_NAME(SubFilter), "ETSI.CAdES.detached");
      pdf_obj* range = pdf_dict_put_array(ctx, value, PDF_NAME(ByteRange), 4);
      pdf_array_push_int(ctx, range, 0);
      for (int i = 0; i < 3; ++i) {
        pdf_array_push_int(ctx, range, kRangePlaceholder);
      }
      // fz_calloc fills the buffer with zeros, the content of the placeholder /Contents.
      zeros = static_cast<unsigned char*>(fz_calloc(ctx, room, 1));
      pdf_dict_put_string(ctx, value, PDF_NAME(Contents), reinterpret_cast<char*>(zeros), room);
      pdf_dict_put_date(ctx, value, PDF_NAME(M), when);

      // An empty appearance: the seal under the widget stays what the page shows.
      empty = fz_new_buffer(ctx, 1);
      // The form's bounding box has the widget's width and height, so it is zero-sized for an
      // invisible field.
      appearance =
          pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0),
                          fz_identity, nullptr, empty);

      field = pdf_add_new_dict(ctx, doc, 10);
      pdf_dict_put(ctx, field, PDF_NAME(Type), PDF_NAME(Annot));
      pdf_dict_put(ctx, field, PDF_NAME(Subtype), PDF_NAME(Widget));
      pdf_dict_put(ctx, field, PDF_NAME(FT), PDF_NAME(Sig));
      pdf_dict_put_text_string(ctx, field, PDF_NAME(T), name.c_str());
      pdf_dict_put_rect(ctx, field, PDF_NAME(Rect), rect);
      // Printed and locked.
      pdf_dict_put_int(ctx, field, PDF_NAME(F), 4 | 128);
      // /P links the widget to its page.
      pdf_dict_put(ctx, field, PDF_NAME(P), page);
      pdf_dict_put(ctx, field, PDF_NAME(V), value);
      pdf_dict_put_dict(ctx, field, PDF_NAME(AP), 1);
      pdf_dict_putl(ctx, field, appearance, PDF_NAME(AP), PDF_NAME(N), nullptr);

      // A new /Annots array: the old one may be shared with other pages.
      pdf_obj* old = pdf_dict_get(ctx, page, PDF_NAME(Annots));
      // A missing /Annots counts as zero entries, so the page gets a one-entry array.
      const int count = pdf_array_len(ctx, old);
      pdf_obj* annots = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), count + 1);
      for (int i = 0; i < count; ++i) {
        pdf_array_push(ctx, annots, pdf_array_get(ctx, old, i));
      }
      pdf_array_push(ctx, annots, field);
      // The same widget is added to both the page's annotations and the form's fields, since it is
      // both the annotation and the field.
      pdf_array_push(ctx, fields, field);
    }
    fz_always(ctx) {
      fz_free(ctx, zeros);
      fz_drop_buffer(ctx, empty);
      pdf_drop_obj(ctx, appearance);
      pdf_drop_obj(ctx, field);
      pdf_drop_obj(ctx, value);
    }
    // Rethrown so mupdf::guarded reports the MuPDF error.
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
}

void complete_signature(fz_context* ctx, const fs::path& written, const SigningIdentity& identity) {
  std::string bytes;
  {
    std::ifstream in(written, std::ios::binary);
    // The whole written file is read into memory; the range is written into this buffer too, so
    // the bytes that are signed match the bytes the file will hold.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
      throw Error("cannot read the written file to sign it");
    }
  }
  // The signature dictionary is among the last objects written; a placeholder the input held
  // would come before it.
  const std::size_t range_at = bytes.rfind(kRangePlaceholderText);
  // The object around the placeholder is bounded by the next "endobj" and the closest " obj"
  // before it; /Contents is looked for only inside those bounds.
  const std::size_t object_end = bytes.find("endobj", range_at);
  const std::size_t object_start = bytes.rfind(" obj", range_at);
  if (range_at == std::string::npos || object_end == std::string::npos ||
      object_start == std::string::npos) {
    throw Error("the written file holds no signature to complete");
  }
  std::size_t contents = bytes.find("/Contents", object_start);
  if (contents != std::string::npos) {
    // 9 is the length of "/Contents"; whitespace after the key is skipped, and the value must be a
    // hex string starting with '<'.
    contents = bytes.find_first_not_of(" \r\n\t", contents + 9);
  }
  if (contents == std::string::npos || contents > object_end || bytes[contents] != '<') {
    throw Error("the written file holds no room for its signature");
  }
  // The first '>' closes the hex string, since hex strings contain no '>'.
  const std::size_t contents_end = bytes.find('>', contents);
  if (contents_end == std::string::npos || contents_end > object_end) {
    throw Error("the written file holds no room for its signature");
  }
  const std::size_t hole_start = contents;
  // The hole covers the brackets as well: with '<' at 5000 and '>' at 13001, the hole is bytes
  // 5000 to 13001 and hole_end is 13002.
  const std::size_t hole_end = contents_end + 1;
  const std::size_t size = bytes.size();

  // With hole_start 5000, hole_end 13002 and a 20000-byte file this is "[0 5000 13002 6998]",
  // which is then padded with spaces to the placeholder's 36 characters.
  std::string range_text = fmt::format("[0 {} {} {}]", hole_start, hole_end, size - hole_end);
  if (range_text.size() > kRangePlaceholderText.size()) {
    throw Error("the file is too large to sign");
  }
  range_text.resize(kRangePlaceholderText.size(), ' ');
  bytes.replace(range_at, range_text.size(), range_text);

  pdf_pkcs7_signer* signer = nullptr;
  mupdf::guarded(ctx, [&] { signer = new_pkcs7_signer(ctx, identity); });
  // The hex digits between the brackets, halved: (13002 − 5000 − 2) / 2 = 4000 bytes of signature
  // at most.
  const std::size_t room = (hole_end - hole_start - 2) / 2;
  std::vector<unsigned char> signature(room);
  int length = 0;
  mupdf::guarded(ctx, [&] {
    fz_stream* whole = nullptr;
    fz_stream* covered = nullptr;
    fz_var(whole);
    fz_var(covered);
    fz_try(ctx) {
      // The covered bytes are everything before '<' and everything after '>' up to the end of the
      // file.
      fz_range ranges[2] = {{0, std::uint64_t(hole_start)},
                            {std::int64_t(hole_end), std::uint64_t(size - hole_end)}};
      whole = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.data()), size);
      covered = fz_open_range_filter(ctx, whole, ranges, 2);
      // Calls the signer's create_digest directly; it returns the DER length, or 0 when signing
      // fails or the signature does not fit in room.
      length = signer->create_digest(ctx, signer, covered, signature.data(), room);
    }
    fz_always(ctx) {
      fz_drop_stream(ctx, covered);
      fz_drop_stream(ctx, whole);
      // The signer is dropped in fz_always, so it is released whether the digest succeeds or
      // fails.
      pdf_drop_signer(ctx, signer);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
  if (length <= 0) {
    throw Error("cannot make the signature");
  }
  std::string hex;
  hex.reserve(std::size_t(length) * 2);
  for (int i = 0; i < length; ++i) {
    // Uppercase hex written from just after '<'; any hex digits beyond the signature's length keep
    // the zeros the file already held.
    hex += fmt::format("{:02X}", signature[std::size_t(i)]);
  }

  // Opened for reading and writing, so the file is not truncated; only the range and the signature
  // bytes are overwritten.
  std::fstream file(written, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(std::streamoff(range_at));
  file.write(range_text.data(), std::streamsize(range_text.size()));
  // +1 skips the '<' so the signature goes inside the hex string.
  file.seekp(std::streamoff(hole_start + 1));
  file.write(hex.data(), std::streamsize(hex.size()));
  file.close();
  // Checked after close, so a failed seek, write or close is reported.
  if (!file) {
    throw Error("cannot write the signature into the written file");
  }
}

}  // namespace vardelle
