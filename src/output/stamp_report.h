#pragma once

#include <optional>
#include <vector>

namespace vardelle {

// Why a document was saved without any seal on it.
enum class Unsealed {
  kNoPages,         // the document has no page
  kNoPageSelected,  // the mode selects none of its pages (a custom list beyond its end)
  kTooFewForSeam,   // a seam stamp needs two pages at least
  kNothingPlaced,   // pages were selected, but the seal went onto none of them
  kNoKeyword,       // placed on a keyword, and no page without it was to get the seal
};

// What stamping one document tells its caller beyond success.
struct StampReport {
  // The input was damaged and stamped from a repaired reading of it (MuPDF's repair or qpdf's):
  // its output deserves a look.
  bool repaired = false;
  // The pages the document holds.
  int pages = 0;
  // Set when the file was saved as it was, without any seal.
  std::optional<Unsealed> unsealed;
  // The pages (from 1, ascending) the mode chose that were saved without the seal, in a file that
  // carries it on others: a page that could not be drawn on. Empty when `unsealed` is set.
  std::vector<int> missed_pages;
  // Placed on a keyword, which none of the pages the mode chose holds.
  bool keyword_missing = false;
};

}  // namespace vardelle
