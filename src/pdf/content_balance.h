#pragma once

// How a page's content stream leaves the graphics state stack: what a stamp drawn after it must
// close first, and whether q ... Q can isolate it at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

#include <mupdf/pdf.h>

namespace vardelle {

// The graphics states a content stream leaves open, whether it closes more than it opens, and
// whether it ends where no operator after it is sure to be read as one in the page's state: inside
// a text object, a marked-content sequence (maybe of a hidden layer), an array, a dictionary, a
// string or an inline image.
struct ContentBalance {
  int open = 0;
  bool surplus = false;
  bool unfinished = false;
  bool operator==(const ContentBalance&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ContentBalance& b) {
  return out << "{open " << b.open << (b.surplus ? ", surplus" : "")
             << (b.unfinished ? ", unfinished}" : "}");
}

// Counts q and Q over the content's bytes without MuPDF's lexer, which copies and converts every
// token read byte by byte (it was most of the time spent stamping a page). Token boundaries
// follow pdf_lex exactly; where MuPDF's lexer would decode or cut a token (a '#' escape in a
// keyword, a number longer than its buffer) this gives up and returns nothing.
std::optional<ContentBalance> scan_balance(std::span<const std::uint8_t> content);

// The same count with MuPDF's lexer. Throws Error with MuPDF's message.
ContentBalance lex_balance(fz_context* ctx, std::span<const std::uint8_t> content);

// scan_balance, or lex_balance where that gives up.
ContentBalance content_balance(fz_context* ctx, std::span<const std::uint8_t> content);

// A page's content counted as it is read, and how many decoded bytes that took.
struct ContentCount {
  ContentBalance balance;
  std::uint64_t bytes = 0;
};

// Up to this many decoded bytes of a page's content are held and counted at once
// (content_balance); a larger content is read again through MuPDF's lexer, a piece at a time.
inline constexpr std::size_t kHeldContent = std::size_t{16} * 1024 * 1024;

// The balance of the page content `contents` (a page's /Contents: a stream or an array of
// streams, decoded and joined), holding no more than kHeldContent bytes of it besides its longest
// token. Throws Error
// "page content too large" once more than `budget` decoded bytes are read, and Error with
// MuPDF's message when the content cannot be read.
ContentCount page_content_balance(fz_context* ctx, pdf_document* doc, pdf_obj* contents,
                                  std::uint64_t budget);

}  // namespace vardelle
