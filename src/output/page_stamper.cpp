#include "output/page_stamper.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vardelle {
namespace {

using mupdf::guarded;

constexpr int kPagesWithoutTreeMap = 4;
constexpr int kObjectsToMovePerPage = 16;

std::vector<std::uint8_t> deflate_bytes(const std::uint8_t* data, std::size_t size) {
  return Deflater().deflate({data, size});
}

// PDF has no exponent notation: plain decimals, trailing zeros dropped. Appends to `out`.
void append_pdf_number(std::string& out, double value) {
  // Room for any double with four decimals (the largest has 309 digits before the point).
  char text[330];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
  while (end[-1] == '0') {
    --end;
  }
  if (end[-1] == '.') {
    --end;
  }
  const std::string_view number(text, std::size_t(end - text));
  out += number == "-0" ? "0" : number;
}

// MuPDF's own snapping of a page's /Rotate: any angle to the nearest multiple of 90 in 0..270.
int snapped_rotation(int stored) {
  int r = stored % 360;
  if (r < 0) {
    r += 360;
  }
  return (90 * ((r + 45) / 90)) % 360;
}

bool is_white(int c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(int c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Inline image data after ID runs up to white space, "EI" and a delimiter; it is binary, so it
// must not reach the lexer.
void skip_inline_image_data(fz_context* ctx, fz_stream* stm) {
  int a = '\n';
  int b = fz_read_byte(ctx, stm);
  while (b != EOF) {
    int c = fz_read_byte(ctx, stm);
    if (c == EOF) {
      return;
    }
    if (is_white(a) && b == 'E' && c == 'I') {
      int next = fz_peek_byte(ctx, stm);
      if (next == EOF || is_white(next) || is_delimiter(next)) {
        return;
      }
    }
    a = b;
    b = c;
  }
}

// The same skip over bytes: returns the position after the data.
std::size_t skip_inline_image_data(std::span<const std::uint8_t> content, std::size_t p) {
  const std::size_t n = content.size();
  if (p == n) {
    return p;
  }
  int a = '\n';
  int b = content[p++];
  while (p < n) {
    const int c = content[p++];
    if (is_white(a) && b == 'E' && c == 'I' &&
        (p == n || is_white(content[p]) || is_delimiter(content[p]))) {
      return p;
    }
    a = b;
    b = c;
  }
  return p;
}

// The graphics states a page's content leaves open, and whether it closes more than it opens.
struct Balance {
  int open = 0;
  bool surplus = false;
};

// Counts q and Q with MuPDF's lexer over the content's bytes. C calls only: runs inside a
// guarded call.
void lex_balance(fz_context* ctx, fz_buffer* content, Balance* out) {
  fz_stream* stm = nullptr;
  int depth = 0;
  int surplus = 0;
  pdf_lexbuf buf;
  fz_var(stm);
  fz_var(depth);
  fz_var(surplus);
  pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
  fz_try(ctx) {
    stm = fz_open_buffer(ctx, content);
    for (;;) {
      pdf_token token = pdf_lex(ctx, stm, &buf);
      if (token == PDF_TOK_EOF) {
        break;
      }
      if (token != PDF_TOK_KEYWORD) {
        continue;
      }
      if (buf.scratch[0] == 'q' && buf.scratch[1] == '\0') {
        ++depth;
      } else if (buf.scratch[0] == 'Q' && buf.scratch[1] == '\0') {
        if (depth > 0) {
          --depth;
        } else {
          surplus = 1;
        }
      } else if (buf.scratch[0] == 'I' && buf.scratch[1] == 'D' && buf.scratch[2] == '\0') {
        skip_inline_image_data(ctx, stm);
      }
    }
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stm);
    pdf_lexbuf_fin(ctx, &buf);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  out->open = depth;
  out->surplus = surplus != 0;
}

// The same count as lex_balance without MuPDF's lexer, which copies and converts every token
// read byte by byte: it was most of the time spent stamping a page. Token boundaries follow
// pdf_lex exactly; where MuPDF's lexer would decode or cut a token (a '#' escape in a keyword,
// a number longer than its buffer) this gives up and returns nothing.
std::optional<Balance> scan_balance(std::span<const std::uint8_t> content) {
  const std::size_t n = content.size();
  const auto regular = [&](std::size_t i) {
    return i < n && !is_white(content[i]) && !is_delimiter(content[i]);
  };
  constexpr std::size_t kShortNumber = 128;  // well within the lexer's smallest buffer
  Balance balance;
  std::size_t p = 0;
  while (p < n) {
    const std::uint8_t c = content[p++];
    if (is_white(c) || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') {
      continue;
    }
    switch (c) {
      case '%':  // a comment, with the end of its line
        while (p < n && content[p] != '\n' && content[p] != '\r') {
          ++p;
        }
        p += p < n ? 1 : 0;
        continue;
      case '/':  // a name
        while (regular(p)) {
          ++p;
        }
        continue;
      case '(': {  // a string: nested parentheses count, a backslash escapes one byte
        int depth = 1;
        while (p < n) {
          const std::uint8_t s = content[p++];
          if (s == '\\') {
            p += p < n ? 1 : 0;
          } else if (s == '(') {
            ++depth;
          } else if (s == ')' && --depth == 0) {
            break;
          }
        }
        continue;
      }
      case '<':  // a dictionary's start, else a hex string up to '>'
        if (p < n && content[p] == '<') {
          ++p;
        } else {
          while (p < n && content[p++] != '>') {
          }
        }
        continue;
      case '>':
        p += p < n && content[p] == '>' ? 1 : 0;
        continue;
      default:
        break;
    }
    const std::size_t start = p - 1;
    while (regular(p)) {
      ++p;
    }
    const std::string_view token(reinterpret_cast<const char*>(content.data()) + start, p - start);
    const bool number = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
    if (number) {
      if (token.size() >= kShortNumber) {
        return std::nullopt;
      }
    } else if (token.find('#') != std::string_view::npos) {
      return std::nullopt;
    } else if (token == "q") {
      ++balance.open;
    } else if (token == "Q") {
      if (balance.open > 0) {
        --balance.open;
      } else {
        balance.surplus = true;
      }
    } else if (token == "ID") {
      p = skip_inline_image_data(content, p);
    }
  }
  return balance;
}

// The page's content as one run of bytes, its streams joined as MuPDF's lexer reads them.
// C calls only: runs inside a guarded call.
fz_buffer* read_content(fz_context* ctx, pdf_document* doc, pdf_obj* contents) {
  fz_stream* stm = pdf_open_contents_stream(ctx, doc, contents);
  fz_buffer* bytes = nullptr;
  fz_var(bytes);
  fz_try(ctx) {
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

// Adds an image XObject whose data is already deflated; returns the new reference.
pdf_obj* add_image_stream(fz_context* ctx, pdf_document* doc, int width, int height,
                          pdf_obj* colorspace, pdf_obj* smask, const std::uint8_t* data,
                          std::size_t size) {
  pdf_obj* dict = pdf_new_dict(ctx, doc, 8);
  fz_buffer* buf = nullptr;
  pdf_obj* ref = nullptr;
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
    buf = fz_new_buffer_from_copied_data(ctx, data, size);
    ref = pdf_add_stream(ctx, doc, buf, dict, 1);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, dict);
  }
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  return ref;
}

// Gives `resources` an /XObject dictionary of its own, so names added to it reach no other
// dictionary.
void own_xobjects(fz_context* ctx, pdf_document* doc, pdf_obj* resources) {
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  if (xobjects == nullptr || pdf_is_indirect(ctx, xobjects)) {
    pdf_obj* target = pdf_resolve_indirect(ctx, xobjects);
    pdf_dict_put_drop(
        ctx, resources, PDF_NAME(XObject),
        pdf_is_dict(ctx, target) ? pdf_deep_copy_obj(ctx, target) : pdf_new_dict(ctx, doc, 1));
  }
}

// A copy of a resources dictionary for stamped pages, as a new indirect object.
pdf_obj* add_resource_copy(fz_context* ctx, pdf_document* doc, pdf_obj* original) {
  pdf_obj* copy =
      original != nullptr ? pdf_deep_copy_obj(ctx, original) : pdf_new_dict(ctx, doc, 1);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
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

pdf_obj* add_plain_stream(fz_context* ctx, pdf_document* doc, const char* data, std::size_t size) {
  fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char*)data, size);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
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

// The first change to an object MuPDF has read from the file moves it to the document's changed
// objects and leaves a deep copy of it behind: for a long document, copies of every page and of
// its resources were about a tenth of the stamping time. An object moved before MuPDF reads it
// is read straight into the changed objects and changes in place. A full save writes every
// object either way, so the output is the same. Does nothing to an object already read or
// never stored. C calls only: runs inside a guarded call.
void move_before_reading(fz_context* ctx, pdf_document* doc, int num) {
  if (num <= 0 || num >= pdf_xref_len(ctx, doc)) {
    return;
  }
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
  if (entry != nullptr && (entry->type == 'n' || entry->type == 'o') && entry->obj == nullptr) {
    pdf_xref_ensure_incremental_object(ctx, doc, num);
  }
}

}  // namespace

int page_count(mupdf::Document& doc) {
  int count = 0;
  guarded(doc.context(), [&] { count = pdf_count_pages(doc.context(), doc.get()); });
  return count;
}

struct Deflater::State {
  z_stream stream{};
};

Deflater::Deflater() : state_(std::make_unique<State>()) {
  if (deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw Error("Cannot compress image data");
  }
}

Deflater::~Deflater() {
  deflateEnd(&state_->stream);
}

std::vector<std::uint8_t> Deflater::deflate(std::span<const std::uint8_t> data) {
  z_stream& stream = state_->stream;
  // A reset stream writes the same bytes as a new one, without zlib's set-up.
  if (deflateReset(&stream) != Z_OK) {
    throw Error("Cannot compress image data");
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, uLong(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    throw Error("Cannot compress image data");
  }
  out.resize(stream.total_out);
  return out;
}

DeflatedImage deflate_image(const Raster& image) {
  Deflater deflater;
  return deflate_image(image, deflater);
}

DeflatedImage deflate_image(const Raster& image, Deflater& deflater) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  std::vector<std::uint8_t> alpha(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = image.rgba[i * 4];
    rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
    alpha[i] = image.rgba[i * 4 + 3];
  }
  return {image.width, image.height, deflater.deflate(rgb), deflater.deflate(alpha)};
}

PageStamper::PageStamper(mupdf::Document& doc, int pages_to_visit)
    : ctx_(doc.context()), doc_(doc.get()) {
  // A page lookup walks the page tree, loading the pages before it; for many pages, loading
  // the tree's map once is cheaper. Only page dictionaries change below, never the tree.
  if (pages_to_visit <= kPagesWithoutTreeMap) {
    return;
  }
  // Every object not read yet, pages among them, is moved before the page tree is read. That
  // costs a fiftieth of what it saves on a page, so a document with many more objects than pages
  // to stamp (images, forms) is left as it is.
  guarded(ctx_, [&] {
    const int objects = pdf_xref_len(ctx_, doc_);
    if (objects <= kObjectsToMovePerPage * pages_to_visit) {
      for (int i = 1; i < objects; ++i) {
        move_before_reading(ctx_, doc_, i);
      }
    }
  });
  guarded(ctx_, [&] { pdf_load_page_tree(ctx_, doc_); });
  page_tree_loaded_ = true;

  // Which resources dictionaries serve one page only: those are changed in place, which keeps
  // the output from growing by a copy of every page's resources.
  std::vector<int> numbers(std::size_t(page_count(doc)));
  int* out = numbers.data();
  const int count = int(numbers.size());
  guarded(ctx_, [&] {
    for (int i = 0; i < count; ++i) {
      pdf_obj* page = pdf_lookup_page_obj(ctx_, doc_, i);
      pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
      out[i] = pdf_is_indirect(ctx_, resources) ? pdf_to_num(ctx_, resources) : 0;
    }
  });
  for (int number : numbers) {
    if (number != 0) {
      ++resource_users_[number];
    }
  }
  // Resources that get changed in place (see resources_for), not read yet.
  for (const auto& [number, users] : resource_users_) {
    if (users == 1) {
      guarded(ctx_, [&] { move_before_reading(ctx_, doc_, number); });
    }
  }
}

PageStamper::~PageStamper() {
  if (page_tree_loaded_) {
    pdf_drop_page_tree(ctx_, doc_);
  }
}

pdf_obj* PageStamper::page_object(int page_index) const {
  pdf_obj* page = nullptr;
  guarded(ctx_, [&] { page = pdf_lookup_page_obj(ctx_, doc_, page_index); });
  return page;
}

PageGeometry PageStamper::geometry(int page_index) const {
  pdf_obj* page = page_object(page_index);
  int stored_rotation = 0;
  fz_rect box{};
  fz_matrix ctm{};
  fz_rect media{};
  fz_rect crop{};
  guarded(ctx_, [&] {
    stored_rotation = pdf_to_int(ctx_, pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Rotate)));
    media = pdf_to_rect(ctx_, pdf_dict_get_inheritable(ctx_, page, PDF_NAME(MediaBox)));
    crop = pdf_to_rect(ctx_, pdf_dict_get_inheritable(ctx_, page, PDF_NAME(CropBox)));
    if (snapped_rotation(stored_rotation) == 0) {
      pdf_page_obj_transform(ctx_, page, &box, &ctm);
    } else {
      // Measured on a shallow copy with /Rotate 0: the page itself keeps its own entry, or its
      // lack of one, on every path.
      pdf_obj* unrotated = pdf_copy_dict(ctx_, page);
      fz_try(ctx_) {
        pdf_dict_put_int(ctx_, unrotated, PDF_NAME(Rotate), 0);
        pdf_page_obj_transform(ctx_, unrotated, &box, &ctm);
      }
      fz_always(ctx_) {
        pdf_drop_obj(ctx_, unrotated);
      }
      fz_catch(ctx_) {
        fz_rethrow(ctx_);
      }
    }
  });

  PageGeometry g;
  g.rotation = snapped_rotation(stored_rotation);
  g.box = box;
  g.ctm = ctm;
  g.page_rect = fz_transform_rect(box, ctm);
  g.media_box = fz_is_empty_rect(media) ? fz_make_rect(0, 0, 612, 792) : media;
  g.crop_box = fz_is_empty_rect(crop) ? g.media_box : crop;
  return g;
}

ImageObject PageStamper::add_image(const DeflatedImage& image) {
  pdf_obj* mask = nullptr;
  guarded(ctx_, [&] {
    mask = add_image_stream(ctx_, doc_, image.width, image.height, PDF_NAME(DeviceGray), nullptr,
                            image.alpha.data(), image.alpha.size());
  });
  mupdf::Obj mask_ref(ctx_, mask);
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] {
    ref = add_image_stream(ctx_, doc_, image.width, image.height, PDF_NAME(DeviceRGB),
                           mask_ref.get(), image.rgb.data(), image.rgb.size());
  });
  return {mupdf::Obj(ctx_, ref), image.width, image.height};
}

ImageObject PageStamper::add_png_image(std::span<const std::uint8_t> png) {
  pdf_obj* ref = nullptr;
  int width = 0;
  int height = 0;
  guarded(ctx_, [&] {
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx_, png.data(), png.size());
    fz_image* image = nullptr;
    fz_var(image);
    fz_try(ctx_) {
      image = fz_new_image_from_buffer(ctx_, buf);
      width = image->w;
      height = image->h;
      ref = pdf_add_image(ctx_, doc_, image);
    }
    fz_always(ctx_) {
      fz_drop_image(ctx_, image);
      fz_drop_buffer(ctx_, buf);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  ImageObject result{mupdf::Obj(ctx_, ref), width, height};

  // pdf_add_image stores decoded pixels as they are; deflate the image and its soft mask.
  pdf_obj* streams[2] = {ref, nullptr};
  guarded(ctx_, [&] { streams[1] = pdf_dict_get(ctx_, ref, PDF_NAME(SMask)); });
  for (pdf_obj* stream : streams) {
    if (stream == nullptr) {
      continue;
    }
    bool filtered = false;
    fz_buffer* raw_handle = nullptr;
    guarded(ctx_, [&] {
      filtered = pdf_dict_get(ctx_, stream, PDF_NAME(Filter)) != nullptr;
      if (!filtered) {
        raw_handle = pdf_load_raw_stream(ctx_, stream);
      }
    });
    if (filtered) {
      continue;
    }
    mupdf::Buffer raw(ctx_, raw_handle);
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx_, raw.get(), &data);
    const std::vector<std::uint8_t> deflated = deflate_bytes(data, size);
    guarded(ctx_, [&] {
      fz_buffer* buf = fz_new_buffer_from_copied_data(ctx_, deflated.data(), deflated.size());
      fz_try(ctx_) {
        pdf_dict_put(ctx_, stream, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        pdf_dict_del(ctx_, stream, PDF_NAME(DecodeParms));
        pdf_update_stream(ctx_, doc_, stream, buf, 1);
      }
      fz_always(ctx_) {
        fz_drop_buffer(ctx_, buf);
      }
      fz_catch(ctx_) {
        fz_rethrow(ctx_);
      }
    });
  }
  return result;
}

PageStamper::StampedResources& PageStamper::resources_for(pdf_obj* page) {
  pdf_obj* reference = nullptr;
  pdf_obj* original = nullptr;
  int number = 0;
  guarded(ctx_, [&] {
    reference = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
    number = pdf_is_indirect(ctx_, reference) ? pdf_to_num(ctx_, reference) : 0;
    original = pdf_resolve_indirect(ctx_, reference);
  });
  auto found = resources_.find(original);
  if (found != resources_.end()) {
    return found->second;
  }
  StampedResources entry;
  entry.original = mupdf::Obj(ctx_, pdf_keep_obj(ctx_, original));
  const auto users = resource_users_.find(number);
  entry.in_place = users != resource_users_.end() && users->second == 1;
  pdf_obj* dict = nullptr;
  if (entry.in_place) {
    guarded(ctx_, [&] {
      own_xobjects(ctx_, doc_, original);
      dict = pdf_keep_obj(ctx_, reference);
    });
  } else {
    guarded(ctx_, [&] { dict = add_resource_copy(ctx_, doc_, original); });
  }
  entry.dict = mupdf::Obj(ctx_, dict);
  return resources_.emplace(original, std::move(entry)).first->second;
}

const std::string& PageStamper::name_in(StampedResources& resources, pdf_obj* xobject,
                                        const char* prefix) {
  int number = 0;
  pdf_obj* dict = nullptr;
  guarded(ctx_, [&] {
    number = pdf_to_num(ctx_, xobject);
    dict = pdf_dict_get(ctx_, resources.dict.get(), PDF_NAME(XObject));
  });
  auto found = resources.names.find(number);
  if (found != resources.names.end()) {
    return found->second;
  }
  // Never take a name the page's own resources already use.
  for (int suffix = 0;; ++suffix) {
    const std::string name = suffix == 0 ? prefix : prefix + std::to_string(suffix);
    bool taken = false;
    guarded(ctx_, [&] { taken = pdf_dict_gets(ctx_, dict, name.c_str()) != nullptr; });
    if (!taken) {
      guarded(ctx_, [&] { pdf_dict_puts(ctx_, dict, name.c_str(), xobject); });
      return resources.names.emplace(number, name).first->second;
    }
  }
}

pdf_obj* PageStamper::shared_stream(const std::string& content) {
  auto found = streams_.find(content);
  if (found != streams_.end()) {
    return found->second.get();
  }
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] { ref = add_plain_stream(ctx_, doc_, content.data(), content.size()); });
  return streams_.emplace(content, mupdf::Obj(ctx_, ref)).first->second.get();
}

mupdf::Obj PageStamper::isolate_in_form(pdf_obj* page, const PageGeometry& geometry) {
  fz_buffer* content_handle = nullptr;
  guarded(ctx_, [&] {
    fz_stream* stm =
        pdf_open_contents_stream(ctx_, doc_, pdf_dict_get(ctx_, page, PDF_NAME(Contents)));
    fz_try(ctx_) {
      content_handle = fz_read_all(ctx_, stm, 1024);
    }
    fz_always(ctx_) {
      fz_drop_stream(ctx_, stm);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  mupdf::Buffer content(ctx_, content_handle);
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx_, content.get(), &data);
  const std::vector<std::uint8_t> deflated = deflate_bytes(data, size);

  pdf_obj* resources = resources_for(page).dict.get();
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] {
    pdf_obj* dict = pdf_new_dict(ctx_, doc_, 6);
    fz_buffer* buf = nullptr;
    fz_var(buf);
    fz_try(ctx_) {
      pdf_dict_put(ctx_, dict, PDF_NAME(Type), PDF_NAME(XObject));
      pdf_dict_put(ctx_, dict, PDF_NAME(Subtype), PDF_NAME(Form));
      pdf_dict_put_rect(ctx_, dict, PDF_NAME(BBox), geometry.box);
      pdf_dict_put(ctx_, dict, PDF_NAME(Resources), resources);
      pdf_dict_put(ctx_, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
      buf = fz_new_buffer_from_copied_data(ctx_, deflated.data(), deflated.size());
      ref = pdf_add_stream(ctx_, doc_, buf, dict, 1);
    }
    fz_always(ctx_) {
      fz_drop_buffer(ctx_, buf);
      pdf_drop_obj(ctx_, dict);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  return mupdf::Obj(ctx_, ref);
}

void PageStamper::draw(int page_index, const PageGeometry& geometry, const ImageObject& image,
                       fz_rect target) {
  pdf_obj* page = page_object(page_index);

  // Fit the image inside the target keeping its proportions, centred; the image's unit square
  // maps to page space by [w 0 0 -h x y+h], and page space to PDF space by the inverse ctm.
  const double target_w = target.x1 - target.x0;
  const double target_h = target.y1 - target.y0;
  const double scale = std::min(target_w / image.width, target_h / image.height);
  const double w = image.width * scale;
  const double h = image.height * scale;
  const double x = target.x0 + (target_w - w) / 2;
  const double y = target.y0 + (target_h - h) / 2;
  const fz_matrix placed =
      fz_concat(fz_make_matrix(float(w), 0, 0, float(-h), float(x), float(y + h)),
                fz_invert_matrix(geometry.ctm));

  fz_buffer* read = nullptr;
  guarded(ctx_,
          [&] { read = read_content(ctx_, doc_, pdf_dict_get(ctx_, page, PDF_NAME(Contents))); });
  const mupdf::Buffer content(ctx_, read);
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx_, content.get(), &data);
  std::optional<Balance> balance = scan_balance({data, size});
  if (!balance) {
    balance.emplace();
    guarded(ctx_, [&] { lex_balance(ctx_, content.get(), &*balance); });
  }
  const int open = balance->open;
  const bool surplus = balance->surplus;

  StampedResources& resources = resources_for(page);
  std::string seal_ops = "q ";
  for (const float value : {placed.a, placed.b, placed.c, placed.d, placed.e, placed.f}) {
    append_pdf_number(seal_ops, value);
    seal_ops += ' ';
  }
  seal_ops += "cm /";
  seal_ops += name_in(resources, image.ref.get(), "VdSeal");
  seal_ops += " Do Q\n";

  if (surplus) {
    // The content closes states it never opened, which q ... Q cannot contain: draw it as a
    // form XObject, whose state ends with it, then the seal.
    mupdf::Obj form = isolate_in_form(page, geometry);
    const std::string content =
        fmt::format("/{} Do\n{}", name_in(resources, form.get(), "VdPage"), seal_ops);
    pdf_obj* stream = nullptr;
    guarded(ctx_, [&] { stream = add_plain_stream(ctx_, doc_, content.data(), content.size()); });
    mupdf::Obj stream_ref(ctx_, stream);
    guarded(ctx_, [&] {
      pdf_dict_put(ctx_, page, PDF_NAME(Resources), resources.dict.get());
      pdf_dict_put(ctx_, page, PDF_NAME(Contents), stream_ref.get());
    });
    return;
  }

  // [q, old content..., Q for every state the content left open and for our q, the seal].
  std::string closing;
  for (int i = 0; i <= open; ++i) {
    closing += "Q ";
  }
  closing += "\n" + seal_ops;
  pdf_obj* opening_stream = shared_stream("q\n");
  pdf_obj* closing_stream = shared_stream(closing);
  guarded(ctx_, [&] {
    pdf_obj* old = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
    pdf_obj* resolved = pdf_resolve_indirect(ctx_, old);
    const int old_count = pdf_is_array(ctx_, resolved) ? pdf_array_len(ctx_, resolved) : 1;
    pdf_obj* contents = pdf_new_array(ctx_, doc_, old_count + 2);
    fz_try(ctx_) {
      pdf_array_push(ctx_, contents, opening_stream);
      if (pdf_is_array(ctx_, resolved)) {
        for (int i = 0; i < old_count; ++i) {
          pdf_array_push(ctx_, contents, pdf_array_get(ctx_, resolved, i));
        }
      } else if (old != nullptr) {
        pdf_array_push(ctx_, contents, old);
      }
      pdf_array_push(ctx_, contents, closing_stream);
      pdf_dict_put(ctx_, page, PDF_NAME(Resources), resources.dict.get());
      pdf_dict_put(ctx_, page, PDF_NAME(Contents), contents);
    }
    fz_always(ctx_) {
      pdf_drop_obj(ctx_, contents);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
}

int PageStamper::image_count(int page_index) const {
  pdf_obj* page = page_object(page_index);
  int count = 0;
  guarded(ctx_, [&] {
    pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
    pdf_obj* xobjects = pdf_dict_get(ctx_, resources, PDF_NAME(XObject));
    const int n = pdf_dict_len(ctx_, xobjects);
    for (int i = 0; i < n; ++i) {
      pdf_obj* subtype = pdf_dict_get(ctx_, pdf_dict_get_val(ctx_, xobjects, i), PDF_NAME(Subtype));
      if (pdf_name_eq(ctx_, subtype, PDF_NAME(Image))) {
        ++count;
      }
    }
  });
  return count;
}

}  // namespace vardelle
