#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/mupdf.h"
#include "rules/raster.h"

namespace vardelle {

// An image's colour and alpha planes as zlib streams, ready to become a /FlateDecode image
// XObject with a soft mask in any document.
struct DeflatedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;    // width * height * 3 bytes before deflating
  std::vector<std::uint8_t> alpha;  // width * height bytes before deflating
};

// A zlib stream kept between inputs, so deflating many small images (the seam strips) pays for
// zlib's set-up once. Use from one thread at a time; throws Error when zlib fails.
class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `data` as a complete zlib stream, at zlib's default level.
  std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

DeflatedImage deflate_image(const Raster& image);
DeflatedImage deflate_image(const Raster& image, Deflater& deflater);

// The document's page count; throws Error with MuPDF's message.
int page_count(mupdf::Document& doc);

// A page measured with its own rotation taken as 0 (the page object itself is never changed
// for this). Page space: points, origin at the top-left of the visible box, y downwards.
struct PageGeometry {
  int rotation = 0;     // the displayed rotation, snapped to 0, 90, 180 or 270 as MuPDF does
  fz_rect page_rect{};  // the unrotated page rectangle in page space
  fz_rect media_box{};  // as stored, PDF space (MuPDF's default when missing)
  fz_rect crop_box{};   // as stored, PDF space; the MediaBox when missing
  fz_rect box{};        // MediaBox within CropBox, PDF space
  fz_matrix ctm{};      // PDF space to page space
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
  // `pages_to_visit`: about how many pages will be stamped, to choose how pages are looked up.
  PageStamper(mupdf::Document& doc, int pages_to_visit);
  PageStamper(const PageStamper&) = delete;
  PageStamper& operator=(const PageStamper&) = delete;
  ~PageStamper();

  PageGeometry geometry(int page_index) const;

  // Adds the image with its soft mask.
  ImageObject add_image(const DeflatedImage& image);
  // Adds an image decoded by MuPDF from PNG bytes; its streams are stored deflated.
  ImageObject add_png_image(std::span<const std::uint8_t> png);

  // Draws `image` over page `page_index`, fitted inside `target` (page space of `geometry`)
  // with its proportions kept and centred.
  void draw(int page_index, const PageGeometry& geometry, const ImageObject& image, fz_rect target);

  // The image XObjects listed in the page's resources.
  int image_count(int page_index) const;

 private:
  // The resources dictionary stamped pages use in place of one original: the original itself
  // when no other page uses it, else a copy; and the names given in it.
  struct StampedResources {
    mupdf::Obj original;  // kept so the key below stays valid
    mupdf::Obj dict;      // indirect
    bool in_place = false;
    std::map<int, std::string> names;  // image or form object number -> XObject name
  };

  pdf_obj* page_object(int page_index) const;
  StampedResources& resources_for(pdf_obj* page);
  const std::string& name_in(StampedResources& resources, pdf_obj* xobject, const char* prefix);
  pdf_obj* shared_stream(const std::string& content);
  mupdf::Obj isolate_in_form(pdf_obj* page, const PageGeometry& geometry);

  fz_context* ctx_;
  pdf_document* doc_;
  bool page_tree_loaded_ = false;
  // How many pages use each indirect resources dictionary, own or inherited; known only when
  // many pages are visited (empty otherwise, and then every dictionary is copied).
  std::unordered_map<int, int> resource_users_;
  std::unordered_map<pdf_obj*, StampedResources> resources_;
  std::unordered_map<std::string, mupdf::Obj> streams_;  // small content streams, shared
};

}  // namespace vardelle
