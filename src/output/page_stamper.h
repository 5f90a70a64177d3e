#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/content_balance.h"
#include "pdf/deflate.h"
#include "pdf/mupdf.h"
#include "pdf/page_geometry.h"
#include "pdf/page_text.h"

namespace vardelle {

// A page that carries an image drawn by PageStamper: the XObject name its resources give the
// image, and the image's size in pixels.
struct StampedPage {
  int page_index = 0;
  std::string name;
  int width = 0;
  int height = 0;
};

// An image XObject of one document.
struct ImageObject {
  mupdf::Obj ref;
  int width = 0;  // pixels
  int height = 0;
};

// Draws images over the content of a document's pages. Each image object is added to the
// document once and referenced by every page that shows it. A page's existing content is
// isolated (q ... Q, or a form XObject when it closes more states than it opens) so nothing it
// leaves behind can move or distort what is drawn over it, and /Resources or /Contents shared
// with other pages or inherited from the page tree are never changed: stamped pages get copies.
// One per document, used on the document's thread; throws Error with MuPDF's message.
class PageStamper {
 public:
  // Readies `doc` for stamping about `pages_to_visit` of its pages (an estimate that only
  // chooses how objects are read) and lists the pages the document really holds, mending the
  // page tree where it says otherwise (list_and_mend_pages): page indices below count those
  // pages.
  PageStamper(mupdf::Document& doc, std::int64_t pages_to_visit);
  PageStamper(const PageStamper&) = delete;
  PageStamper& operator=(const PageStamper&) = delete;
  ~PageStamper();

  int page_count() const { return int(pages_.size()); }
  // Whether the page tree listed a page or a subtree twice, now each a copy of its own.
  bool pages_copied() const { return pages_copied_; }
  // Each page's /Rotate as stored (inherited included), read before any change.
  const std::vector<int>& rotations() const { return rotations_; }
  // The pages drawn on so far, in order of drawing.
  const std::vector<StampedPage>& stamped() const { return stamped_; }
  fz_context* context() const { return ctx_; }
  pdf_document* document() const { return doc_; }
  // The dictionary of page `page_index`, borrowed.
  pdf_obj* page(int page_index) const { return page_object(page_index); }

  PageGeometry geometry(int page_index) const;
  // The page's text as it stands, boxes in the page space of `geometry` (page_text), valid until
  // the next call. Its content is read within the same budget as for drawing, and content pages
  // share is read twice at most. Throws Error when the content cannot be read or is beyond the
  // budget.
  const PageText& text(int page_index, const PageGeometry& geometry);

  // Adds the image with its soft mask.
  ImageObject add_image(const DeflatedImage& image);
  // Adds an image decoded by MuPDF from PNG bytes; its streams are stored deflated.
  ImageObject add_png_image(std::span<const std::uint8_t> png);

  // Draws `image` over page `page_index`, fitted inside `target` (page space of `geometry`)
  // with its proportions kept and centred. A page drawn on again gets the new image over the
  // earlier ones.
  void draw(int page_index, const PageGeometry& geometry, const ImageObject& image, fz_rect target);

  // Draws every later image as ink: the Multiply blend mode, through a graphics state of the
  // page's resources shared by the document.
  void draw_as_ink(bool ink) { ink_ = ink; }

  // The image XObjects listed in the page's resources.
  int image_count(int page_index) const;

 private:
  // The resources dictionary stamped pages use in place of one original: the original itself
  // when no other page uses it, else a copy; and the names given in it.
  struct StampedResources {
    mupdf::Obj original;
    mupdf::Obj dict;  // indirect
    bool in_place = false;
    std::map<int, std::string> names;  // image or form object number -> XObject name
    std::string ink_name;              // the ink graphics state's name, once given
  };

  pdf_obj* page_object(int page_index) const;
  StampedResources& resources_for(pdf_obj* page);
  const std::string& name_in(StampedResources& resources, pdf_obj* xobject, const char* prefix);
  pdf_obj* shared_stream(const std::string& content);
  // The name of the ink graphics state in `resources`, added on first use.
  const std::string& ink_state_in(StampedResources& resources);
  // The balance of a page's content, counted once for content that pages share, which the
  // document's content budget then pays for once. Throws Error when the content cannot be read
  // or is beyond the budget.
  ContentBalance balance_of(pdf_obj* contents);
  // The numbers of the objects of a page's content, which pages sharing it share; nothing for
  // content of a page's own.
  std::optional<std::vector<int>> content_key(pdf_obj* contents);
  // The page's content as a form XObject (borrowed): decoded and joined, or, `as_stored`, its one
  // content stream copied as it is stored, never decoded. Pages sharing content, resources and
  // box share one.
  pdf_obj* isolate_in_form(pdf_obj* page, const PageGeometry& geometry, bool as_stored);

  fz_context* ctx_;
  pdf_document* doc_;
  std::vector<mupdf::Obj> pages_;
  bool pages_copied_ = false;
  std::vector<int> rotations_;
  std::vector<StampedPage> stamped_;
  // Decoded page content this document may still read.
  std::uint64_t content_budget_left_ = std::uint64_t{1} << 30;
  // The content of pages counted so far, by the object numbers of its streams (of the array
  // first, for an array): pages that share content count it once. No balance: it could not be
  // counted, for the reason given.
  struct CountedContent {
    std::optional<ContentBalance> balance;
    std::string failure;
  };
  std::map<std::vector<int>, CountedContent> counted_contents_;
  // The forms made of pages' content (isolate_in_form), and those pages may share.
  struct FormKey {
    std::vector<int> content;
    pdf_obj* resources = nullptr;
    std::array<float, 4> box{};
    bool as_stored = false;
    auto operator<=>(const FormKey&) const = default;
  };
  std::vector<mupdf::Obj> forms_;
  std::map<FormKey, pdf_obj*> forms_by_key_;
  // Texts read, by content, resources and page space; a text is kept once a second page shows
  // it, so content of a page's own costs no memory.
  struct TextKey {
    std::vector<int> content;
    pdf_obj* resources = nullptr;
    std::array<float, 6> ctm{};
    std::array<float, 4> page_rect{};
    auto operator<=>(const TextKey&) const = default;
  };
  std::map<TextKey, std::optional<PageText>> texts_;
  PageText own_text_;  // the last text read and not kept
  // How many pages use each indirect resources dictionary, own or inherited; known only when
  // many pages are visited (empty otherwise, and then every dictionary is copied).
  std::unordered_map<int, int> resource_users_;
  // Per original: indirect dictionaries by object number; direct ones (written inside a page
  // tree node) by identity, in the order met.
  std::unordered_map<int, StampedResources> indirect_resources_;
  std::deque<StampedResources> direct_resources_;        // a deque: drawings_ point into it
  std::unordered_map<std::string, mupdf::Obj> streams_;  // small content streams, shared
  // The last stream of each page drawn on: what comes before the seals (the restores, or the
  // page's content as a form) and the seals' operators so far.
  struct Drawing {
    StampedResources* resources;  // those the page was given
    std::string before_seal;
    std::string seal_ops;
  };
  std::unordered_map<int, Drawing> drawings_;
  bool ink_ = false;
  mupdf::Obj ink_state_;  // << /Type /ExtGState /BM /Multiply >>, made on first use
};

}  // namespace vardelle
