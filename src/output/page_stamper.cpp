#include "output/page_stamper.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "pdf/content_balance.h"
#include "pdf/objects.h"
#include "pdf/page_tree.h"
#include "pdf/xref_internals.h"

namespace vardelle {
namespace {

// Draws the XObject `name` with its unit square mapped by `placed`, in a state of its own, through
// the graphics state `ink` where one is named.
std::string seal_operators(const fz_matrix& placed, const std::string& name,
                           const std::string* ink) {
  std::string ops = ink != nullptr ? "q /" + *ink + " gs " : "q ";
  for (const float value : {placed.a, placed.b, placed.c, placed.d, placed.e, placed.f}) {
    append_pdf_number(ops, value);
    ops += ' ';
  }
  return ops + "cm /" + name + " Do Q\n";
}

using mupdf::guarded;

// Up to this many pages to stamp, objects are read as met: moving them first would cost more.
constexpr int kFewPages = 4;
constexpr std::int64_t kObjectsToMovePerPage = 16;

// The most decoded content read for one page, and for a whole document: a damaged or hostile
// file cannot make stamping read without end (a decompression bomb in a content stream). A page
// whose content is beyond it is drawn from its stream as stored (isolate_in_form).
constexpr std::uint64_t kPageContentBudget = kHeldContent;

std::vector<std::uint8_t> deflate_bytes(const unsigned char* data, std::size_t size) {
  return Deflater().deflate({data, size});
}

}  // namespace

PageStamper::PageStamper(mupdf::Document& doc, std::int64_t pages_to_visit)
    : ctx_(doc.context()), doc_(doc.get()) {
  const bool many = pages_to_visit > kFewPages;
  // For many pages, every object not read yet, pages among them, is moved before the page tree
  // is walked. That costs a fiftieth of what it saves on a page, so a document with many more
  // objects than pages to stamp (images, forms) is left as it is.
  if (many) {
    guarded(ctx_, [&] {
      const int objects = pdf_xref_len(ctx_, doc_);
      if (objects <= kObjectsToMovePerPage * pages_to_visit) {
        for (int i = 1; i < objects; ++i) {
          move_before_reading(ctx_, doc_, i);
        }
      }
    });
  }
  pages_ = list_and_mend_pages(ctx_, doc_, &pages_copied_);
  rotations_ = page_rotations(ctx_, pages_);
  if (!many) {
    return;
  }

  // Which resources dictionaries serve one page only: those are changed in place, which keeps
  // the output from growing by a copy of every page's resources.
  for (const mupdf::Obj& page : pages_) {
    int number = 0;
    guarded(ctx_, [&] {
      pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page.get(), PDF_NAME(Resources));
      number = pdf_is_indirect(ctx_, resources) ? pdf_to_num(ctx_, resources) : 0;
    });
    if (number != 0) {
      ++resource_users_[number];
    }
  }
  // Resources that get changed in place (see resources_for), not read yet.
  for (const auto& [number, users] : resource_users_) {
    if (users == 1) {
      const int object = number;  // a name of its own: clang 14 cannot capture a binding
      guarded(ctx_, [&] { move_before_reading(ctx_, doc_, object); });
    }
  }
}

PageStamper::~PageStamper() = default;

pdf_obj* PageStamper::page_object(int page_index) const {
  if (page_index < 0 || std::size_t(page_index) >= pages_.size()) {
    throw Error("No page " + std::to_string(page_index + 1));
  }
  return pages_[std::size_t(page_index)].get();
}

PageGeometry PageStamper::geometry(int page_index) const {
  return page_geometry(ctx_, page_object(page_index));
}

const PageText& PageStamper::text(int page_index, const PageGeometry& geometry) {
  pdf_obj* page = page_object(page_index);
  pdf_obj* contents = nullptr;
  pdf_obj* resources = nullptr;
  guarded(ctx_, [&] {
    contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
    resources =
        pdf_resolve_indirect(ctx_, pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources)));
  });
  if (contents == nullptr) {
    own_text_ = {};
    return own_text_;
  }
  // Content stamping would not read (a decompression bomb) is not read for its text either.
  balance_of(contents);
  std::optional<std::vector<int>> content = content_key(contents);
  if (!content) {
    own_text_ = page_text(ctx_, doc_, page, geometry);
    return own_text_;
  }
  const fz_matrix& m = geometry.ctm;
  const fz_rect& r = geometry.page_rect;
  TextKey key{
      std::move(*content), resources, {m.a, m.b, m.c, m.d, m.e, m.f}, {r.x0, r.y0, r.x1, r.y1}};
  const auto [entry, first_seen] = texts_.try_emplace(std::move(key));
  if (first_seen) {
    own_text_ = page_text(ctx_, doc_, page, geometry);
    return own_text_;
  }
  if (!entry->second) {
    entry->second = page_text(ctx_, doc_, page, geometry);
  }
  return *entry->second;
}

ImageObject PageStamper::add_image(const DeflatedImage& image) {
  pdf_obj* mask = nullptr;
  guarded(ctx_, [&] {
    mask = add_image_stream(ctx_, doc_, image.width, image.height, PDF_NAME(DeviceGray), nullptr,
                            image.alpha.data(), image.alpha.size(), image.alpha_predicted);
  });
  mupdf::Obj mask_ref(ctx_, mask);
  pdf_obj* ref = nullptr;
  guarded(ctx_, [&] {
    ref = add_image_stream(ctx_, doc_, image.width, image.height, PDF_NAME(DeviceRGB),
                           mask_ref.get(), image.rgb.data(), image.rgb.size(), image.rgb_predicted);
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
  if (number != 0) {
    if (auto found = indirect_resources_.find(number); found != indirect_resources_.end()) {
      return found->second;
    }
  } else {
    for (StampedResources& known : direct_resources_) {
      if (known.original.get() == original) {
        return known;
      }
    }
  }
  StampedResources entry;
  entry.original = mupdf::Obj(ctx_, pdf_keep_obj(ctx_, original));
  const auto users = resource_users_.find(number);
  int is_dict = 0;
  guarded(ctx_, [&] { is_dict = pdf_is_dict(ctx_, original); });
  entry.in_place = users != resource_users_.end() && users->second == 1 && is_dict != 0;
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
  if (number != 0) {
    return indirect_resources_.emplace(number, std::move(entry)).first->second;
  }
  return direct_resources_.emplace_back(std::move(entry));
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

const std::string& PageStamper::ink_state_in(StampedResources& resources) {
  if (!resources.ink_name.empty()) {
    return resources.ink_name;
  }
  if (!ink_state_) {
    pdf_obj* state = nullptr;
    guarded(ctx_, [&] {
      pdf_obj* dict = pdf_new_dict(ctx_, doc_, 2);
      fz_try(ctx_) {
        pdf_dict_put(ctx_, dict, PDF_NAME(Type), PDF_NAME(ExtGState));
        pdf_dict_put(ctx_, dict, PDF_NAME(BM), PDF_NAME(Multiply));
        state = pdf_add_object(ctx_, doc_, dict);
      }
      fz_always(ctx_) {
        pdf_drop_obj(ctx_, dict);
      }
      fz_catch(ctx_) {
        fz_rethrow(ctx_);
      }
    });
    ink_state_ = mupdf::Obj(ctx_, state);
  }
  pdf_obj* states = nullptr;
  guarded(ctx_, [&] {
    pdf_obj* dict = resources.dict.get();
    states = pdf_dict_get(ctx_, dict, PDF_NAME(ExtGState));
    // The page's own list of states, never one it shares with other pages.
    if (!pdf_is_dict(ctx_, states)) {
      states = pdf_dict_put_dict(ctx_, dict, PDF_NAME(ExtGState), 1);
    } else if (pdf_is_indirect(ctx_, states)) {
      pdf_dict_put_drop(ctx_, dict, PDF_NAME(ExtGState), pdf_copy_dict(ctx_, states));
      states = pdf_dict_get(ctx_, dict, PDF_NAME(ExtGState));
    }
  });
  for (int suffix = 0;; ++suffix) {
    const std::string name = suffix == 0 ? "VdInk" : "VdInk" + std::to_string(suffix);
    bool taken = false;
    guarded(ctx_, [&] { taken = pdf_dict_gets(ctx_, states, name.c_str()) != nullptr; });
    if (!taken) {
      guarded(ctx_, [&] { pdf_dict_puts(ctx_, states, name.c_str(), ink_state_.get()); });
      return resources.ink_name = name;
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

std::optional<std::vector<int>> PageStamper::content_key(pdf_obj* contents) {
  // The numbers of the content's objects (of the array first, for an array); a direct stream or
  // a direct member makes it a content of its own.
  std::vector<int> key(1);
  int members = 0;
  guarded(ctx_, [&] {
    key[0] = pdf_to_num(ctx_, contents);
    pdf_obj* resolved = pdf_resolve_indirect(ctx_, contents);
    members = pdf_is_array(ctx_, resolved) ? pdf_array_len(ctx_, resolved) : 0;
  });
  for (int i = 0; i < members; ++i) {
    int number = 0;
    guarded(ctx_, [&] { number = pdf_to_num(ctx_, pdf_array_get(ctx_, contents, i)); });
    key.push_back(number);
  }
  if (std::find(key.begin() + (members > 0 ? 1 : 0), key.end(), 0) != key.end()) {
    return std::nullopt;
  }
  return key;
}

ContentBalance PageStamper::balance_of(pdf_obj* contents) {
  std::optional<std::vector<int>> key = content_key(contents);
  const bool shared = key.has_value();
  if (shared) {
    if (const auto found = counted_contents_.find(*key); found != counted_contents_.end()) {
      if (!found->second.balance) {
        throw Error(found->second.failure);
      }
      return *found->second.balance;
    }
  }
  const std::uint64_t budget = std::min(kPageContentBudget, content_budget_left_);
  try {
    const ContentCount counted = page_content_balance(ctx_, doc_, contents, budget);
    content_budget_left_ -= std::min(counted.bytes, content_budget_left_);
    if (shared) {
      counted_contents_.emplace(std::move(*key), CountedContent{counted.balance, {}});
    }
    return counted.balance;
  } catch (const Error& e) {
    content_budget_left_ -= budget;  // what the attempt may have read
    if (shared) {
      counted_contents_.emplace(std::move(*key), CountedContent{std::nullopt, e.what()});
    }
    throw;
  }
}

pdf_obj* PageStamper::isolate_in_form(pdf_obj* page, const PageGeometry& geometry, bool as_stored) {
  // Pages that share content, resources and box share its form.
  pdf_obj* resources = resources_for(page).dict.get();
  std::optional<FormKey> key;
  pdf_obj* contents = nullptr;
  guarded(ctx_, [&] { contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents)); });
  if (std::optional<std::vector<int>> content = content_key(contents)) {
    const fz_rect& b = geometry.box;
    key = FormKey{std::move(*content), resources, {b.x0, b.y0, b.x1, b.y1}, as_stored};
    if (const auto found = forms_by_key_.find(*key); found != forms_by_key_.end()) {
      return found->second;
    }
  }
  pdf_obj* single = as_stored ? contents : nullptr;  // a reference: streams load by number
  fz_buffer* content_handle = nullptr;
  guarded(ctx_, [&] {
    content_handle =
        single != nullptr ? pdf_load_raw_stream(ctx_, single) : read_content(ctx_, doc_, contents);
  });
  mupdf::Buffer content(ctx_, content_handle);
  if (single == nullptr) {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx_, content.get(), &data);
    const std::vector<std::uint8_t> deflated = deflate_bytes(data, size);
    fz_buffer* deflated_handle = nullptr;
    guarded(ctx_, [&] {
      deflated_handle = fz_new_buffer_from_copied_data(ctx_, deflated.data(), deflated.size());
    });
    content = mupdf::Buffer(ctx_, deflated_handle);
  }

  pdf_obj* ref = nullptr;
  fz_buffer* buf = content.get();
  guarded(ctx_, [&] {
    pdf_obj* dict = pdf_new_dict(ctx_, doc_, 6);
    fz_try(ctx_) {
      pdf_dict_put(ctx_, dict, PDF_NAME(Type), PDF_NAME(XObject));
      pdf_dict_put(ctx_, dict, PDF_NAME(Subtype), PDF_NAME(Form));
      pdf_dict_put_rect(ctx_, dict, PDF_NAME(BBox), geometry.box);
      pdf_dict_put(ctx_, dict, PDF_NAME(Resources), resources);
      if (single != nullptr) {
        // The stored stream's own decoding, where it has one.
        if (pdf_obj* filter = pdf_dict_get(ctx_, single, PDF_NAME(Filter))) {
          pdf_dict_put(ctx_, dict, PDF_NAME(Filter), filter);
        }
        if (pdf_obj* parameters = pdf_dict_get(ctx_, single, PDF_NAME(DecodeParms))) {
          pdf_dict_put(ctx_, dict, PDF_NAME(DecodeParms), parameters);
        }
      } else {
        pdf_dict_put(ctx_, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
      }
      ref = pdf_add_stream(ctx_, doc_, buf, dict, 1);
    }
    fz_always(ctx_) {
      pdf_drop_obj(ctx_, dict);
    }
    fz_catch(ctx_) {
      fz_rethrow(ctx_);
    }
  });
  pdf_obj* form = forms_.emplace_back(ctx_, ref).get();
  if (key) {
    forms_by_key_.emplace(std::move(*key), form);
  }
  return form;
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

  // A page drawn on before (a seam strip, then the whole seal) gets the new drawing in the same
  // last stream, after the first: its state is the page's default one there as well.
  if (const auto drawn = drawings_.find(page_index); drawn != drawings_.end()) {
    StampedResources& resources = *drawn->second.resources;
    drawn->second.seal_ops += seal_operators(placed, name_in(resources, image.ref.get(), "VdSeal"),
                                             ink_ ? &ink_state_in(resources) : nullptr);
    pdf_obj* stream = shared_stream(drawn->second.before_seal + drawn->second.seal_ops);
    guarded(ctx_, [&] {
      pdf_obj* contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents));
      if (pdf_is_array(ctx_, contents)) {
        pdf_array_put(ctx_, contents, pdf_array_len(ctx_, contents) - 1, stream);
      } else {
        pdf_dict_put(ctx_, page, PDF_NAME(Contents), stream);
      }
    });
    stamped_.push_back(
        {page_index, name_in(resources, image.ref.get(), "VdSeal"), image.width, image.height});
    return;
  }

  pdf_obj* contents = nullptr;
  guarded(ctx_, [&] { contents = pdf_dict_get(ctx_, page, PDF_NAME(Contents)); });
  // Content too large to count, or that cannot be read, is drawn as it is stored: one stream.
  std::optional<ContentBalance> balance;
  try {
    balance = balance_of(contents);
  } catch (const Error&) {
    int single = 0;
    guarded(ctx_, [&] { single = pdf_is_stream(ctx_, contents); });
    if (single == 0) {
      throw;
    }
  }
  const int open = balance ? balance->open : 0;
  const bool isolate = !balance || balance->surplus || balance->unfinished;

  StampedResources& resources = resources_for(page);
  const std::string seal_name = name_in(resources, image.ref.get(), "VdSeal");
  const std::string seal_ops =
      seal_operators(placed, seal_name, ink_ ? &ink_state_in(resources) : nullptr);

  if (isolate) {
    // The content closes states it never opened, which q ... Q cannot contain, or ends inside a
    // text object, a marked-content sequence or a token: draw it as a form XObject, whose state
    // ends with it, then the seal.
    pdf_obj* form = isolate_in_form(page, geometry, !balance);
    const std::string before_seal = fmt::format("/{} Do\n", name_in(resources, form, "VdPage"));
    pdf_obj* stream = shared_stream(before_seal + seal_ops);
    guarded(ctx_, [&] {
      pdf_dict_put(ctx_, page, PDF_NAME(Resources), resources.dict.get());
      pdf_dict_put(ctx_, page, PDF_NAME(Contents), stream);
    });
    drawings_.emplace(page_index, Drawing{&resources, before_seal, seal_ops});
    stamped_.push_back({page_index, seal_name, image.width, image.height});
    return;
  }

  // [q, old content..., Q for every state the content left open and for our q, the seal]. The
  // closing stream starts a line of its own: a last comment of the content ends there.
  std::string before_seal = "\n";
  for (int i = 0; i <= open; ++i) {
    before_seal += "Q ";
  }
  before_seal += "\n";
  pdf_obj* opening_stream = shared_stream("q\n");
  pdf_obj* closing_stream = shared_stream(before_seal + seal_ops);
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
  drawings_.emplace(page_index, Drawing{&resources, before_seal, seal_ops});
  stamped_.push_back({page_index, seal_name, image.width, image.height});
}

int PageStamper::image_count(int page_index) const {
  return count_page_images(ctx_, page_object(page_index));
}

}  // namespace vardelle
