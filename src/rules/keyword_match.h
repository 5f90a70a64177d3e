#pragma once

// Finding a keyword in a page's text the way a reader of Chinese documents expects.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vardelle {

// Where the seal goes on the pages a mode stamps: the bottom-right corner, or centred on a
// keyword of the page's text.
struct Placing {
  static constexpr std::string_view CORNER = "corner";
  static constexpr std::string_view KEYWORD = "keyword";
};

// What a page without the keyword gets: the seal at the corner, or no seal.
struct AnchorMissing {
  static constexpr std::string_view CORNER = "corner";
  static constexpr std::string_view SKIP = "skip";
};

// A character as matching compares it: full-width forms (U+FF01..U+FF5E) as their half-width
// counterparts, the ideographic space as a space, Latin capitals as small letters.
char32_t folded(char32_t c);

// Spaces, tabs, line breaks and the other blanks matching passes over.
bool is_blank(char32_t c);

// The code points of a UTF-8 text; a malformed byte gives U+FFFD.
std::u32string code_points(std::string_view utf8);

// Indexes into the searched text of one occurrence: from its first character to one past its
// last, blanks inside it included.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

// The last occurrence of `keyword` in `text`, blanks in either passed over and characters
// compared folded; nothing when it does not occur or the keyword is blank.
std::optional<TextRange> find_last(std::u32string_view text, std::u32string_view keyword);

}  // namespace vardelle
