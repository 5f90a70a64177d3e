#include "output/output_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/content_balance.h"
#include "pdf/document_io.h"
#include "pdf/page_tree.h"
#include "signing/signing.h"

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

// The decoded bytes of content streams the run wrote (small ones), kept by object number, since
// many pages share one such stream.
class WrittenStreams {
 public:
  explicit WrittenStreams(fz_context* ctx) : ctx_(ctx) {}

  const std::string& of(pdf_obj* stream) {
    int number = 0;
    mupdf::guarded(ctx_, [&] { number = pdf_to_num(ctx_, stream); });
    if (auto found = known_.find(number); number != 0 && found != known_.end()) {
      return found->second;
    }
    fz_buffer* loaded = nullptr;
    mupdf::guarded(ctx_, [&] {
      if (pdf_is_stream(ctx_, stream)) {
        loaded = pdf_load_stream(ctx_, stream);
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

// How many "Q " the stream drawing the seal starts with, after the line break that ends the
// content before it, when the seal's own "q" follows on the next line.
std::optional<int> leading_restores(std::string_view closing) {
  if (!closing.starts_with('\n')) {
    return std::nullopt;
  }
  int restores = 0;
  std::size_t at = 1;
  while (closing.substr(at).starts_with("Q ")) {
    ++restores;
    at += 2;
  }
  return closing.substr(at).starts_with("\nq ") ? std::optional(restores) : std::nullopt;
}

// Whether the seal's drawing on a stamped page starts in the page's default graphics state,
// whatever state the page's own content ends in. The run draws the page's content either as a
// form XObject, whose state ends with it, before the seal; or after a stream of its own that
// saves the state ("q"), then the seal in a stream that first restores every state the content
// leaves open and that "q". The content's balance is counted again from the written file, once
// for each content pages share.
class DefaultStateProof {
 public:
  DefaultStateProof(fz_context* ctx, pdf_document* doc) : ctx_(ctx), doc_(doc), streams_(ctx) {}

  // The text of the stream that draws the seal on `page`.
  const std::string& seal_stream(pdf_obj* page) {
    pdf_obj* last = nullptr;
    mupdf::guarded(ctx_, [&] {
      pdf_obj* contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
      last = pdf_is_array(ctx_, contents)
                 ? pdf_array_get(ctx_, contents, pdf_array_len(ctx_, contents) - 1)
                 : contents;
    });
    return streams_.of(last);
  }

  bool holds(pdf_obj* page) {
    pdf_obj* contents = nullptr;
    int members = 0;
    mupdf::guarded(ctx_, [&] {
      contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
      members = pdf_is_array(ctx_, contents) ? pdf_array_len(ctx_, contents) : -1;
    });
    if (members < 0) {
      return draws_form_first(page, seal_stream(page));
    }
    if (members < 2) {
      return false;
    }
    pdf_obj* first = nullptr;
    mupdf::guarded(ctx_, [&] { first = pdf_array_get(ctx_, contents, 0); });
    const std::optional<int> restores = leading_restores(seal_stream(page));
    if (streams_.of(first) != "q\n" || !restores) {
      return false;
    }
    const std::optional<ContentBalance> balance = own_balance(contents, members);
    return balance && !balance->surplus && !balance->unfinished && balance->open + 1 == *restores;
  }

 private:
  // Whether `drawing` starts by drawing a form XObject of the page's resources.
  bool draws_form_first(pdf_obj* page, std::string_view drawing) {
    const std::size_t end = drawing.find(" Do\n");
    if (!drawing.starts_with('/') || end == std::string_view::npos) {
      return false;
    }
    const std::string name(drawing.substr(1, end - 1));
    int form = 0;
    mupdf::guarded(ctx_, [&] {
      pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
      pdf_obj* xobject =
          pdf_dict_gets(ctx_, pdf_dict_get(ctx_, resources, PDF_NAME(XObject)), name.c_str());
      form = pdf_is_stream(ctx_, xobject) &&
             pdf_name_eq(ctx_, pdf_dict_get(ctx_, xobject, PDF_NAME(Subtype)), PDF_NAME(Form));
    });
    return form != 0;
  }

  // The balance of the members of `contents` between the run's first and last stream, the
  // page's own content; nothing when it cannot be read within the run's budget for a page.
  std::optional<ContentBalance> own_balance(pdf_obj* contents, int members) {
    std::vector<int> key;
    pdf_obj* own = nullptr;
    mupdf::guarded(ctx_, [&] { own = pdf_new_array(ctx_, doc_, members - 2); });
    const mupdf::Obj owned(ctx_, own);
    for (int i = 1; i < members - 1; ++i) {
      int number = 0;
      mupdf::guarded(ctx_, [&] {
        pdf_obj* member = pdf_array_get(ctx_, contents, i);
        number = pdf_to_num(ctx_, member);
        pdf_array_push(ctx_, own, member);
      });
      key.push_back(number);
    }
    const bool shared = std::find(key.begin(), key.end(), 0) == key.end();
    if (const auto found = known_.find(key); shared && found != known_.end()) {
      return found->second;
    }
    std::optional<ContentBalance> balance;
    try {
      balance = page_content_balance(ctx_, doc_, own, kHeldContent).balance;
    } catch (const Error&) {
    }
    if (shared) {
      known_.emplace(std::move(key), balance);
    }
    return balance;
  }

  fz_context* ctx_;
  pdf_document* doc_;
  WrittenStreams streams_;
  std::map<std::vector<int>, std::optional<ContentBalance>> known_;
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
    doc = open_document(ctx, written, Reading::kAsNeeded);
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
  DefaultStateProof proof(ctx.get(), doc.get());
  for (const StampedPage& stamped : promise.stamped) {
    pdf_obj* page = pages[std::size_t(stamped.page_index)].get();
    const bool drawn =
        proof.seal_stream(page).find("/" + stamped.name + " Do") != std::string::npos;
    if (!drawn ||
        named_image(ctx.get(), page, stamped.name) != std::pair{stamped.width, stamped.height}) {
      broken(fmt::format("page {} does not carry its seal", stamped.page_index + 1));
    }
    if (!proof.holds(page)) {
      broken(fmt::format(
          "page {} may hide its seal: the page's content may leave a state the seal is drawn in",
          stamped.page_index + 1));
    }
  }
}

void check_signatures(mupdf::Context& ctx, const std::filesystem::path& written) {
  std::vector<SignatureStatus> statuses;
  try {
    statuses = verify_signatures(ctx, written, TrustCheck::kSkip);
  } catch (const Error& e) {
    broken(fmt::format("the written file cannot be read: {}", e.what()));
  }
  if (statuses.empty()) {
    broken("the written file carries no signature");
  }
  for (const SignatureStatus& status : statuses) {
    if (!status.intact()) {
      broken(fmt::format("signature {} does not verify: {}", status.field, status.problem));
    }
  }
  if (!statuses.back().covers_whole_file) {
    broken(fmt::format("signature {} does not cover the whole file", statuses.back().field));
  }
}

}  // namespace vardelle
