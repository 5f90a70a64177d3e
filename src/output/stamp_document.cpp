#include "output/stamp_document.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "output/cross_page.h"
#include "output/log_format.h"
#include "output/output_check.h"
#include "output/page_stamper.h"
#include "output/seal_artwork.h"
#include "pdf/document_io.h"
#include "pdf/page_text.h"
#include "pdf/page_tree.h"
#include "pdf/qpdf_repair.h"
#include "rules/keyword_match.h"
#include "rules/page_selection.h"
#include "rules/paths.h"
#include "rules/placement.h"
#include "rules/shown_text.h"
#include "signing/signing.h"

namespace vardelle {
namespace fs = std::filesystem;
namespace {

// About how many pages the settings stamp of a document that claims `claimed` pages: chooses how
// the stamper reads the document, so the claim is good enough.
std::int64_t pages_to_visit(int claimed, const StampSettings& settings) {
  if (settings.stamp_mode == StampMode::CROSS_PAGE) {
    return claimed;
  }
  return std::int64_t(pages_to_stamp(settings.stamp_mode, settings.custom_pages, claimed).size());
}

// Saves the document at `output` once the written file, its signature completed when `signing`
// is given, keeps `promise` and its signatures verify, logging the outcome.
void save_and_log(mupdf::Context& ctx, mupdf::Document doc, const fs::path& output,
                  const OutputPromise& promise, SaveMode mode, const SigningIdentity* signing,
                  LogSink& log) {
  try {
    save_document(
        std::move(doc), output,
        [&](const fs::path& written) {
          if (signing != nullptr) {
            complete_signature(ctx.get(), written, *signing);
          }
          check_output(ctx, written, promise);
          if (signing != nullptr) {
            check_signatures(ctx, written);
          }
        },
        mode);
  } catch (const std::exception& e) {
    log.line(fmt::format("[stamp_pdf] Failed to save PDF: {}", shown_text(e.what())));
    throw;
  }
  log.line("[stamp_pdf] PDF saved successfully");
}

// Page indexes as the log shows them: numbers from 1, "1, 3, 7".
std::string page_numbers(const std::vector<int>& pages) {
  std::string text;
  for (const int i : pages) {
    text += (text.empty() ? "" : ", ") + std::to_string(i + 1);
  }
  return text;
}

// How the whole seal finds its place on each page: at the corner, or on a keyword of the page's
// text; and what the search found.
struct Anchoring {
  std::string keyword;  // empty: the corner
  bool skip_missing = false;
  std::vector<int> skipped;  // pages left without the seal for want of the keyword
  int searched = 0;
  int found = 0;
  // The last page that got the whole seal, and the seal's box there in PDF space.
  std::optional<std::pair<int, fz_rect>> last_whole_seal;
};

Anchoring anchoring_of(const StampSettings& settings) {
  Anchoring anchoring;
  if (settings.placement == Placing::KEYWORD) {
    anchoring.keyword = settings.anchor_text;
    anchoring.skip_missing = settings.anchor_missing == AnchorMissing::SKIP;
  }
  return anchoring;
}

// The keyword's box on page `i` (page space of `geometry`), logged; nothing when the page's text
// does not hold it or cannot be read.
std::optional<fz_rect> find_keyword(PageStamper& stamper, int i, const PageGeometry& geometry,
                                    const std::string& keyword, LogSink& log) {
  const int n = i + 1;
  std::optional<fz_rect> box;
  try {
    box = keyword_box(stamper.text(i, geometry), keyword);
  } catch (const std::exception& e) {
    log.line(fmt::format("[stamp_pdf] Page {}: cannot read its text: {}", n, shown_text(e.what())));
  }
  if (box) {
    log.line(fmt::format("[stamp_pdf] Page {}: keyword at ({}, {})", n,
                         fixed((box->x0 + box->x1) / 2, 1), fixed((box->y0 + box->y1) / 2, 1)));
  } else {
    log.line(fmt::format("[stamp_pdf] keyword not found on page {}", n));
  }
  return box;
}

// The whole seal on `pages`, at the corner as the page modes place it, or on the keyword.
void stamp_pages(PageStamper& stamper, const SealArtwork& seal, const std::vector<int>& pages,
                 const StampSettings& settings, Anchoring& anchoring, LogSink& log) {
  const int total = stamper.page_count();
  std::optional<ImageObject> seal_object;  // added once, on the first page that shows it
  const double size = settings.stamp_size;

  for (int i : pages) {
    if (i >= total) {
      continue;
    }
    const int n = i + 1;
    const PageGeometry geometry = stamper.geometry(i);
    const double width = geometry.page_rect.x1 - geometry.page_rect.x0;
    const double height = geometry.page_rect.y1 - geometry.page_rect.y0;
    if (width <= 0 || height <= 0) {
      log.line(fmt::format("[stamp_pdf] Page {}: Invalid page size, skipping", n));
      continue;
    }
    const int r = geometry.rotation;
    if (r != 0) {
      log.line(fmt::format("[stamp_pdf] Page {}: Detected rotation {} degrees", n, r));
    }
    Placement unclamped = place_in_corner(width, height, size, size, kCornerMargin,
                                          settings.stamp_x_offset, settings.stamp_y_offset);
    if (!anchoring.keyword.empty()) {
      ++anchoring.searched;
      if (const std::optional<fz_rect> box =
              find_keyword(stamper, i, geometry, anchoring.keyword, log)) {
        ++anchoring.found;
        // The offsets move the seal as the page is displayed, whatever its rotation.
        const fz_point offset = fz_transform_vector(
            fz_make_point(float(settings.stamp_x_offset), float(settings.stamp_y_offset)),
            fz_invert_matrix(geometry.shown));
        unclamped = place_on_anchor((box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2, size, size,
                                    offset.x, offset.y);
      } else if (anchoring.skip_missing) {
        anchoring.skipped.push_back(i);
        continue;
      }
    }
    const Placement place = clamp_to_page(unclamped, width, height, size, size);
    const fz_rect rect =
        fz_make_rect(float(place.x), float(place.y), float(place.x + size), float(place.y + size));
    if (fz_is_empty_rect(rect) || fz_is_infinite_rect(rect)) {
      log.line(fmt::format("[stamp_pdf] Page {}: Invalid rect, skipping", n));
      continue;
    }
    log.line(fmt::format("[stamp_pdf] Page {}: position ({}, {}), rotation={}", n,
                         fixed(place.x, 1), fixed(place.y, 1), r));
    try {
      if (!seal_object) {
        seal_object = seal.pixmap_failure() ? stamper.add_png_image(seal.stamp_data())
                                            : stamper.add_image(seal.deflated());
      }
      stamper.draw(i, geometry, *seal_object, rect);
      anchoring.last_whole_seal.emplace(i, fz_transform_rect(rect, fz_invert_matrix(geometry.ctm)));
      log.line("[stamp_pdf]   Stamp inserted successfully");
    } catch (const std::exception& e) {
      log.line(fmt::format("[stamp_pdf]   Failed to insert stamp: {}", e.what()));
      continue;
    }
    if (r != 0) {
      log.line(fmt::format("[stamp_pdf]   Restored rotation to {}", r));
    }
  }
}

// Why a document of `pages` pages with `sealed` pages drawn on carries no seal, if it carries none.
std::optional<Unsealed> unsealed_because(int pages, std::size_t sealed,
                                         const StampSettings& settings,
                                         const Anchoring& anchoring) {
  if (sealed > 0) {
    return std::nullopt;
  }
  if (pages == 0) {
    return Unsealed::kNoPages;
  }
  if (!anchoring.skipped.empty()) {
    return Unsealed::kNoKeyword;
  }
  if (settings.stamp_mode == StampMode::CROSS_PAGE) {
    return pages < 2 ? Unsealed::kTooFewForSeam : Unsealed::kNothingPlaced;
  }
  return pages_to_stamp(settings.stamp_mode, settings.custom_pages, pages).empty()
             ? Unsealed::kNoPageSelected
             : Unsealed::kNothingPlaced;
}

// The pages (from 1) the mode chose for a document of `pages` pages that `stamped` leaves out,
// when it holds any, other than those left without the seal for want of the keyword: a file
// without any seal is told of otherwise.
std::vector<int> missed_pages(int pages, const std::vector<StampedPage>& stamped,
                              const StampSettings& settings, const Anchoring& anchoring) {
  if (stamped.empty()) {
    return {};
  }
  const std::size_t count = std::size_t(std::max(pages, 0));
  std::vector<int> chosen = pages_to_stamp(settings.stamp_mode, settings.custom_pages, pages);
  if (settings.stamp_mode == StampMode::CROSS_PAGE) {
    chosen = seam_pages(settings, pages);
    const std::vector<int> whole = whole_seal_pages(settings, pages);
    chosen.insert(chosen.end(), whole.begin(), whole.end());
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  }
  std::vector<bool> drawn(count);
  for (const StampedPage& page : stamped) {
    drawn.at(std::size_t(page.page_index)) = true;
  }
  for (const int i : anchoring.skipped) {
    drawn.at(std::size_t(i)) = true;
  }
  std::vector<int> missed;
  for (const int i : chosen) {
    if (i < pages && !drawn[std::size_t(i)]) {
      missed.push_back(i + 1);
    }
  }
  return missed;
}

// Adds the document's signature for `signing`: over the last whole seal, or, when only the seam
// crosses the pages, an invisible field on the last page.
void sign_on_seal(PageStamper& stamper, const Anchoring& anchoring, const SigningIdentity& signing,
                  LogSink& log) {
  const int pages = stamper.page_count();
  if (pages == 0) {
    throw Error("a file without pages cannot be signed");
  }
  const int page = anchoring.last_whole_seal ? anchoring.last_whole_seal->first : pages - 1;
  std::optional<fz_rect> box;
  if (anchoring.last_whole_seal) {
    box = anchoring.last_whole_seal->second;
  }
  add_signature(stamper.context(), stamper.document(), stamper.page(page), box, signing,
                std::time(nullptr));
  log.line(fmt::format("[stamp_pdf] Signed by {} on page {}{}", shown_text(signing.common_name()),
                       page + 1, box ? "" : " (an invisible signature)"));
}

// Where a pass reads the document from.
struct Source {
  std::function<mupdf::Document()> open;
  // A copy qpdf wrote anew: the input's own bytes, and with them its signatures, are gone.
  bool rewritten = false;
};

// How a signed document is saved so that its signatures still verify: as an incremental update
// of the input's own bytes. Throws Error when that cannot be done.
SaveMode save_mode_keeping_signatures(mupdf::Document& doc, const Source& source, LogSink& log) {
  if (!is_signed(doc.context(), doc.get())) {
    return SaveMode::kRewrite;
  }
  const std::optional<std::string> problem = source.rewritten
                                                 ? "the file is damaged and had to be repaired"
                                                 : incremental_update_problem(doc);
  if (problem) {
    throw Error("The file is signed, and stamping it would break its signatures: " + *problem);
  }
  log.line(
      "[stamp_pdf] Signed file: the seal is added as an incremental update, so its "
      "signatures stay valid");
  return SaveMode::kIncremental;
}

// One pass over the document `source` opens: reads every object first when `read_first`, stamps
// the document and saves it. The report says whether MuPDF repaired the file on opening it;
// throws LostToRepair when MuPDF repaired it later.
StampReport stamp_once(mupdf::Context& ctx, const Source& source, const fs::path& output_path,
                       const StampSettings& settings, const SealImage& stamp_image, LogSink& log,
                       SealCache* cache, const SigningIdentity* signing, bool read_first) {
  mupdf::Document doc = source.open();
  std::optional<PageStamper> stamper;
  try {
    if (read_first) {
      read_every_object(doc);
    }
    const int claimed = plausible_page_count(ctx.get(), doc.get());
    stamper.emplace(doc, pages_to_visit(claimed, settings));
    // A file without pages is saved as it is, unless it is damaged: it has no page tree, or the
    // tree lists pages that are not there.
    if (stamper->page_count() == 0) {
      if (!has_page_tree(ctx.get(), doc.get())) {
        throw Error("no page tree");
      }
      if (claimed > 0) {
        throw Error("the pages the file lists are missing");
      }
    }
  } catch (const Error& e) {
    throw Error(std::string("Cannot open PDF: ") + e.what());
  }
  stamper->draw_as_ink(settings.ink_blend);
  const bool repaired_at_open = was_repaired(doc);
  log.line(fmt::format("[stamp_pdf] PDF opened: {} pages", stamper->page_count()));
  if (repaired_at_open) {
    log.line("[stamp_pdf] Damaged file: repaired on opening; check the output");
  }
  if (stamper->pages_copied()) {
    log.line(
        "[stamp_pdf] Damaged file: the page tree lists a page twice; each is now a page of "
        "its own; check the output");
  }
  const SaveMode mode = save_mode_keeping_signatures(doc, source, log);

  const double opacity = settings.stamp_opacity / 100.0;
  log.line(fmt::format("[stamp_pdf] Settings: mode={}, size={}, opacity={}", settings.stamp_mode,
                       settings.stamp_size, decimal(opacity)));
  if (!stamp_image) {
    throw Error("Stamp image not set");
  }

  auto make = [&] {
    return std::make_shared<const SealArtwork>(ctx.get(), *stamp_image, settings.stamp_size,
                                               settings.stamp_rotation, opacity,
                                               settings.print_quality);
  };
  const std::shared_ptr<const SealArtwork> seal =
      cache != nullptr
          ? cache->find_or_make(stamp_image, settings.stamp_size, settings.stamp_rotation,
                                settings.stamp_opacity, settings.print_quality, make)
          : make();
  if (seal->pixmap_failure()) {
    log.line("Warning: Could not create Pixmap, using direct insertion: " +
             *seal->pixmap_failure());
  }

  Anchoring anchoring = anchoring_of(settings);
  if (settings.stamp_mode == StampMode::CROSS_PAGE) {
    log.line("[stamp_pdf] Cross page mode");
    const int total = stamper->page_count();
    const std::vector<int> crossed = seam_pages(settings, total);
    if (settings.seam_page_choice == SeamPages::CUSTOM_PAGES) {
      if (crossed.size() < 2) {
        throw Error(fmt::format(
            "the seam pages \"{}\" choose {} of the file's {} pages: a seam stamp needs 2 at least",
            shown_text(settings.seam_pages), crossed.size(), total));
      }
      log.line("[stamp_pdf] Seam pages: " + page_numbers(crossed));
    }
    stamp_cross_page(
        *stamper, [&] { return seal->seam(); }, crossed, settings.cross_position,
        settings.stamp_size, settings.stamp_x_offset, settings.stamp_y_offset, log);
    if (const std::vector<int> whole = whole_seal_pages(settings, total); !whole.empty()) {
      log.line("[stamp_pdf] Whole seal beside the seam on pages: " + page_numbers(whole));
      stamp_pages(*stamper, *seal, whole, settings, anchoring, log);
    }
  } else {
    stamp_pages(*stamper, *seal,
                pages_to_stamp(settings.stamp_mode, settings.custom_pages, stamper->page_count()),
                settings, anchoring, log);
    log.line("[stamp_pdf] Saving to: " + shown_text(utf8_text(output_path)));
  }
  if (signing != nullptr) {
    sign_on_seal(*stamper, anchoring, *signing, log);
  }
  const OutputPromise promise = promise_of(*stamper);
  const bool pages_copied = stamper->pages_copied();
  // The stamper holds objects of the document: it goes first.
  stamper.reset();
  if (!repaired_at_open && was_repaired(doc)) {
    throw LostToRepair("the file is damaged and was repaired while it was stamped");
  }
  save_and_log(ctx, std::move(doc), output_path, promise, mode, signing, log);
  return {repaired_at_open || pages_copied, promise.pages,
          unsealed_because(promise.pages, promise.stamped.size(), settings, anchoring),
          missed_pages(promise.pages, promise.stamped, settings, anchoring),
          anchoring.searched > 0 && anchoring.found == 0};
}

// stamp_once, and once more reading every object first when MuPDF repaired the file on the way.
StampReport stamp_repairing(mupdf::Context& ctx, const Source& source, const fs::path& output_path,
                            const StampSettings& settings, const SealImage& stamp_image,
                            LogSink& log, SealCache* cache, const SigningIdentity* signing) {
  try {
    return stamp_once(ctx, source, output_path, settings, stamp_image, log, cache, signing, false);
  } catch (const LostToRepair& e) {
    log.line(
        fmt::format("[stamp_pdf] Damaged file: {}; stamping the repaired file again", e.what()));
    StampReport report =
        stamp_once(ctx, source, output_path, settings, stamp_image, log, cache, signing, true);
    report.repaired = true;
    return report;
  }
}

// Failures that come from damage to the file, at opening, writing or checking what was written:
// another reader may get past them. A file that needs a password is never handed to it.
bool damage_qpdf_may_mend(const Error& e) {
  const std::string_view message = e.what();
  return (message.starts_with("Cannot open PDF: ") &&
          message != "Cannot open PDF: password required") ||
         message.starts_with("Output check failed: ") || dynamic_cast<const WriteFailed*>(&e);
}

}  // namespace

StampReport stamp_document(mupdf::Context& ctx, const fs::path& input_path,
                           const fs::path& output_path, const StampSettings& settings,
                           const SealImage& stamp_image, LogSink& log, SealCache* cache,
                           const SigningIdentity* signing) {
  const std::string input_text = shown_text(utf8_text(input_path));
  log.line("\n[stamp_pdf] Processing: " + input_text);
  log.line("[stamp_pdf] Output: " + shown_text(utf8_text(output_path)));

  std::error_code error;
  if (!fs::exists(input_path, error)) {
    throw Error("Input file not found: " + input_text);
  }
  require_regular_file(input_path);
  // MuPDF's warnings about this file ("repairing PDF document") belong to its lines.
  const mupdf::WarningCapture warnings(ctx.get(), [&log](std::string_view message) {
    log.line("[stamp_pdf] MuPDF warning: " + shown_text(message));
  });
  try {
    return stamp_repairing(ctx,
                           {[&] { return open_document(ctx, input_path, Reading::kAsNeeded); }},
                           output_path, settings, stamp_image, log, cache, signing);
  } catch (const Error& e) {
    if (!damage_qpdf_may_mend(e)) {
      throw;
    }
    const std::optional<std::vector<std::uint8_t>> repaired = repair_with_qpdf(input_path);
    if (!repaired) {
      throw;
    }
    log.line(fmt::format(
        "[stamp_pdf] Damaged file ({}): stamping a copy repaired by qpdf; check the output",
        shown_text(e.what())));
    StampReport report = stamp_repairing(ctx, {[&] { return open_document(ctx, *repaired); }, true},
                                         output_path, settings, stamp_image, log, cache, signing);
    report.repaired = true;
    return report;
  }
}

}  // namespace vardelle
