#include "output/output_check.h"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf/document_io.h"
#include "pdf/page_tree.h"

namespace vardelle {

namespace {

[[noreturn]] void broken(const std::string& what) {
  throw Error("Output check failed: " + what);
}

// The image XObject `name` in the page's resources as {width, height}; {0, 0} when there is no
// such image.
std::pair<int, int> named_image(fz_context* ctx, pdf_obj* page, const std::string& name) {
  int width = 0;
  int height = 0;
  mupdf::guarded(ctx, [&] {
    pdf_obj* resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
    pdf_obj* image =
        pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(XObject)), name.c_str());
    if (pdf_is_stream(ctx, image) &&
        pdf_name_eq(ctx, pdf_dict_get(ctx, image, PDF_NAME(Subtype)), PDF_NAME(Image))) {
      width = pdf_dict_get_int(ctx, image, PDF_NAME(Width));
      height = pdf_dict_get_int(ctx, image, PDF_NAME(Height));
    }
  });
  return {width, height};
}

// The decoded bytes of the page's last content stream: the stamp is drawn there. Results are
// kept by object number, since many pages share one such stream.
class LastContents {
 public:
  explicit LastContents(fz_context* ctx) : ctx_(ctx) {}

  const std::string& of(pdf_obj* page) {
    pdf_obj* last = nullptr;
    int number = 0;
    mupdf::guarded(ctx_, [&] {
      pdf_obj* contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
      last = pdf_is_array(ctx_, contents)
                 ? pdf_array_get(ctx_, contents, pdf_array_len(ctx_, contents) - 1)
                 : contents;
      number = pdf_to_num(ctx_, last);
    });
    if (auto found = known_.find(number); number != 0 && found != known_.end()) {
      return found->second;
    }
    fz_buffer* loaded = nullptr;
    mupdf::guarded(ctx_, [&] {
      if (pdf_is_stream(ctx_, last)) {
        loaded = pdf_load_stream(ctx_, last);
      }
    });
    const mupdf::Buffer bytes(ctx_, loaded);
    std::string& text = known_[number];  // a direct object (number 0) is read every time
    text.clear();
    if (bytes) {
      unsigned char* data = nullptr;
      const std::size_t size = fz_buffer_storage(ctx_, bytes.get(), &data);
      text.assign(reinterpret_cast<const char*>(data), size);
    }
    return text;
  }

 private:
  fz_context* ctx_;
  std::unordered_map<int, std::string> known_;
};

// Every object of the written file must read back without a warning or an error: MuPDF can
// write damage it does not notice (a key that is the empty name glued to its value, an encrypted
// stream whose data is lost under its old /Length). The streams of an encrypted file are read
// raw too, since that is where such loss shows.
void check_objects(fz_context* ctx, pdf_document* doc) {
  const bool encrypted = is_encrypted(ctx, doc);
  int objects = 0;
  mupdf::guarded(ctx, [&] { objects = pdf_xref_len(ctx, doc); });
  std::string warning;
  const mupdf::WarningCapture capture(ctx, [&warning](std::string_view message) {
    if (warning.empty()) {
      warning = message;
    }
  });
  for (int number = 1; number < objects; ++number) {
    fz_buffer* raw = nullptr;
    try {
      mupdf::guarded(ctx, [&] {
        pdf_drop_obj(ctx, pdf_load_object(ctx, doc, number));
        if (encrypted && pdf_obj_num_is_stream(ctx, doc, number)) {
          raw = pdf_load_raw_stream_number(ctx, doc, number);
        }
      });
    } catch (const Error& e) {
      warning = e.what();
    }
    const mupdf::Buffer owned(ctx, raw);
    if (!warning.empty()) {
      broken(fmt::format("object {} of the written file is damaged: {}", number, warning));
    }
  }
}

}  // namespace

OutputPromise promise_of(const PageStamper& stamper) {
  return {stamper.page_count(), stamper.rotations(), stamper.stamped()};
}

void check_output(mupdf::Context& ctx, const std::filesystem::path& written,
                  const OutputPromise& promise) {
  std::vector<mupdf::Obj> pages;
  mupdf::Document doc;
  try {
    doc = open_document(ctx, written);
    pages = list_pages(ctx.get(), doc.get());
  } catch (const Error& e) {
    broken(fmt::format("the written file cannot be read: {}", e.what()));
  }
  check_objects(ctx.get(), doc.get());
  if (int(pages.size()) != promise.pages) {
    broken(fmt::format("{} pages written, {} expected", pages.size(), promise.pages));
  }
  const std::vector<int> rotations = page_rotations(ctx.get(), pages);
  for (std::size_t i = 0; i < rotations.size() && i < promise.rotations.size(); ++i) {
    if (rotations[i] != promise.rotations[i]) {
      broken(fmt::format("page {} is turned by {} degrees instead of {}", i + 1, rotations[i],
                         promise.rotations[i]));
    }
  }
  LastContents last_contents(ctx.get());
  for (const StampedPage& stamped : promise.stamped) {
    pdf_obj* page = pages[std::size_t(stamped.page_index)].get();
    const bool drawn = last_contents.of(page).find("/" + stamped.name + " Do") != std::string::npos;
    if (!drawn ||
        named_image(ctx.get(), page, stamped.name) != std::pair{stamped.width, stamped.height}) {
      broken(fmt::format("page {} does not carry its seal", stamped.page_index + 1));
    }
  }
}

}  // namespace vardelle
