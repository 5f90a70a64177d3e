#include "rules/page_selection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

namespace vardelle {
namespace {

// Larger than any page count: numbers are capped here while read, so a number of any length
// costs one step a digit and never overflows.
constexpr std::int64_t kBeyondAnyPage = std::int64_t{std::numeric_limits<int>::max()} + 1;

// UTF-8 forms of the non-ASCII white space characters: a Chinese input method types the
// ideographic space U+3000 as readily as a blank.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u3000", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
    "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
    "\u200A", "\u2028", "\u2029", "\u202F", "\u205F"};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes of the white space character that `text` starts with (at_end false) or ends with
// (at_end true); 0 when there is none.
std::size_t space_length(std::string_view text, bool at_end) {
  if (text.empty()) {
    return 0;
  }
  char edge = at_end ? text.back() : text.front();
  if (is_ascii_space(edge)) {
    return 1;
  }
  if (static_cast<unsigned char>(edge) < 0x80) {
    return 0;  // any other ASCII character
  }
  auto matches = [&](std::string_view space) {
    return at_end ? text.ends_with(space) : text.starts_with(space);
  };
  for (std::string_view space : kWideSpaces) {
    if (matches(space)) {
      return space.size();
    }
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = space_length(text, false)) {
    text.remove_prefix(n);
  }
  while (std::size_t n = space_length(text, true)) {
    text.remove_suffix(n);
  }
  return text;
}

// A page number: ASCII digits with an optional leading '+', nothing else. Values beyond any
// page count read as kBeyondAnyPage.
std::optional<std::int64_t> read_number(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = std::min(value * 10 + (c - '0'), kBeyondAnyPage);
  }
  return value;
}

// One comma-separated piece of a custom page text: blank, unreadable, or the closed range of
// page numbers it names (first above last when it names none).
struct Piece {
  enum class Kind { kBlank, kUnreadable, kRange } kind;
  std::string_view text;  // trimmed
  std::int64_t first = 0;
  std::int64_t last = 0;
};

Piece read_piece(std::string_view text) {
  const std::string_view piece = trim(text);
  if (piece.empty()) {
    return {Piece::Kind::kBlank, piece};
  }
  const std::size_t hyphen = piece.find('-');
  if (hyphen == std::string_view::npos) {
    if (auto page = read_number(piece)) {
      return {Piece::Kind::kRange, piece, *page, *page};
    }
    return {Piece::Kind::kUnreadable, piece};
  }
  const std::string_view tail = piece.substr(hyphen + 1);
  if (tail.find('-') == std::string_view::npos) {
    auto first = read_number(piece.substr(0, hyphen));
    auto last = read_number(tail);
    if (first && last) {
      return {Piece::Kind::kRange, piece, *first, *last};
    }
  }
  return {Piece::Kind::kUnreadable, piece};
}

template <typename Visit>
void for_each_piece(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    visit(read_piece(text.substr(start, comma - start)));
    start = comma + 1;
  }
}

// Closed ranges sorted and joined where they overlap or touch.
std::vector<std::pair<int, int>> merged(std::vector<std::pair<int, int>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && std::int64_t{range.first} <= std::int64_t{joined.back().second} + 1) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

}  // namespace

std::vector<int> parse_custom_pages(std::string_view page_str, int total_pages) {
  // Each readable piece becomes a closed range of page numbers already cut to the document, so
  // no step depends on how wide a range is written.
  std::vector<std::pair<int, int>> ranges;
  for_each_piece(page_str, [&](const Piece& piece) {
    const std::int64_t first = std::max<std::int64_t>(piece.first, 1);
    const std::int64_t last = std::min<std::int64_t>(piece.last, total_pages);
    if (piece.kind == Piece::Kind::kRange && first <= last) {
      ranges.emplace_back(static_cast<int>(first), static_cast<int>(last));
    }
  });
  std::vector<int> indexes;
  for (auto [first, last] : merged(std::move(ranges))) {
    for (int page = first; page <= last; ++page) {
      indexes.push_back(page - 1);
    }
  }
  return indexes;
}

CustomPagesReading read_custom_pages(std::string_view page_str) {
  CustomPagesReading reading;
  std::vector<std::pair<int, int>> ranges;
  for_each_piece(page_str, [&](const Piece& piece) {
    const std::int64_t first = std::max<std::int64_t>(piece.first, 1);
    const std::int64_t last = std::min<std::int64_t>(piece.last, std::numeric_limits<int>::max());
    if (piece.kind == Piece::Kind::kUnreadable) {
      reading.unreadable.emplace_back(piece.text);
    } else if (piece.kind == Piece::Kind::kRange && first > last) {
      reading.no_page.emplace_back(piece.text);
    } else if (piece.kind == Piece::Kind::kRange) {
      ranges.emplace_back(static_cast<int>(first), static_cast<int>(last));
    }
  });
  reading.pages = merged(std::move(ranges));
  return reading;
}

std::vector<int> pages_to_stamp(std::string_view mode, std::string_view custom_pages,
                                int total_pages) {
  if (total_pages < 1) {
    return {};
  }
  if (mode == StampMode::FIRST_PAGE) {
    return {0};
  }
  if (mode == StampMode::LAST_PAGE) {
    return {total_pages - 1};
  }
  if (mode == StampMode::ALL_PAGES) {
    std::vector<int> all(total_pages);
    std::iota(all.begin(), all.end(), 0);
    return all;
  }
  if (mode == StampMode::CUSTOM_PAGES) {
    return parse_custom_pages(custom_pages, total_pages);
  }
  return {};
}

std::vector<int> whole_seal_pages(const StampSettings& settings, int total_pages) {
  const std::string_view choice = settings.seam_whole_seal;
  if (settings.stamp_mode != StampMode::CROSS_PAGE || total_pages < 1) {
    return {};
  }
  if (choice == WholeSeal::FIRST_PAGE) {
    return {0};
  }
  if (choice == WholeSeal::LAST_PAGE) {
    return {total_pages - 1};
  }
  if (choice == WholeSeal::FIRST_AND_LAST) {
    return total_pages == 1 ? std::vector<int>{0} : std::vector<int>{0, total_pages - 1};
  }
  if (choice == WholeSeal::CUSTOM_PAGES) {
    return parse_custom_pages(settings.seam_whole_pages, total_pages);
  }
  return {};
}

std::vector<int> seam_pages(const StampSettings& settings, int total_pages) {
  if (settings.stamp_mode != StampMode::CROSS_PAGE || total_pages < 1) {
    return {};
  }
  if (settings.seam_page_choice == SeamPages::CUSTOM_PAGES) {
    return parse_custom_pages(settings.seam_pages, total_pages);
  }
  std::vector<int> all(total_pages);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

StampVisibility should_show_stamp(std::string_view mode, int page_index, int total_pages,
                                  std::string_view custom_pages) {
  if (mode == StampMode::FIRST_PAGE) {
    return {page_index == 0, false};
  }
  if (mode == StampMode::LAST_PAGE) {
    return {page_index == total_pages - 1, false};
  }
  if (mode == StampMode::ALL_PAGES) {
    return {true, false};
  }
  if (mode == StampMode::CUSTOM_PAGES) {
    std::vector<int> pages = parse_custom_pages(custom_pages, total_pages);
    return {std::binary_search(pages.begin(), pages.end(), page_index), false};
  }
  if (mode == StampMode::CROSS_PAGE) {
    return {true, true};
  }
  return {};
}

}  // namespace vardelle
