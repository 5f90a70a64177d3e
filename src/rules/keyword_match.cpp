/*
 * Decodes UTF-8 into code points and finds a keyword in page text regardless of blanks, full-width
 * forms and Latin case. find_last folds and strips blanks from both keyword and text. It keeps
 * each kept character's original index, searches the compacted text from the end, and maps the hit
 * back through those indexes.
 */
#include "rules/keyword_match.h"

#include <vector>

namespace vardelle {

char32_t folded(char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) {
    // Width is folded before case, so a full-width capital also ends lowercase: U+FF21 becomes 'A'
    // here, then 'a' below.
    c -= 0xFEE0;
  } else if (c == 0x3000) {
    c = U' ';
  }
  if (c >= U'A' && c <= U'Z') {
    c += U'a' - U'A';
  }
  return c;
}

bool is_blank(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x00A0 || c == 0x3000 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0xFEFF;
}

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte (0x80..0xBF) as lead gives -1 and is rejected below.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = extra == 0   ? lead
                 : extra == 1 ? lead & 0x1F
                 : extra == 2 ? lead & 0x0F
                              : lead & 0x07;
    bool valid = extra >= 0 && i + std::size_t(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the one bad byte becomes U+FFFD; decoding resumes at the next byte.
    if (!valid) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += std::size_t(extra) + 1;
  }
  return out;
}

std::optional<TextRange> find_last(std::u32string_view text, std::u32string_view keyword) {
  std::u32string wanted;
  for (const char32_t c : keyword) {
    if (!is_blank(c)) {
      wanted += folded(c);
    }
  }
  if (wanted.empty()) {
    return std::nullopt;
  }
  // The text without its blanks, each character remembering where it stood.
  std::u32string compact;
  std::vector<std::size_t> origin;
  compact.reserve(text.size());
  origin.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_blank(text[i])) {
      compact += folded(text[i]);
      origin.push_back(i);
    }
  }
  const std::size_t found = compact.rfind(wanted);
  if (found == std::u32string::npos) {
    return std::nullopt;
  }
  // For text "a b" and keyword "ab", compact is "ab" with origin {0, 2}, giving [0, 3), which
  // includes the inner blank.
  return TextRange{origin[found], origin[found + wanted.size() - 1] + 1};
}

}  // namespace vardelle
