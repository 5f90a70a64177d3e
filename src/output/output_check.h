#pragma once

#include <filesystem>
#include <vector>

#include "output/page_stamper.h"
#include "pdf/mupdf.h"

namespace vardelle {

// What a stamped document promises of the file written for it.
struct OutputPromise {
  int pages = 0;
  std::vector<int> rotations;        // each page's /Rotate as stored, inherited included
  std::vector<StampedPage> stamped;  // each page drawn on, with the image it must show
};

// The promise a stamper's work makes.
OutputPromise promise_of(const PageStamper& stamper);

// Opens the file at `written` with `ctx` and checks it keeps `promise`: it opens, holds that
// many pages, each with its rotation, every object (and every stream of an encrypted file)
// reads back without a warning, and every stamped page's last content stream draws its image
// (a /Name Do), which its resources name as an image XObject of the promised size, in the page's
// default graphics state whatever the page's own content leaves open (its balance counted again).
// Throws Error "Output check failed: {what}" on the first broken promise.
void check_output(mupdf::Context& ctx, const std::filesystem::path& written,
                  const OutputPromise& promise);

// Checks that every signature of the file at `written` is intact and that the last one signed
// covers the whole file. Throws Error "Output check failed: {what}".
void check_signatures(mupdf::Context& ctx, const std::filesystem::path& written);

}  // namespace vardelle
