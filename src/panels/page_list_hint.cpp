#include "panels/page_list_hint.h"

#include <fmt/format.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/page_selection.h"
#include "rules/text.h"

namespace vardelle {
namespace {

// How many ranges and pieces a hint names before it cuts the list short.
constexpr std::size_t kListed = 6;
// How many characters of one piece a hint shows.
constexpr std::size_t kPieceCharacters = 12;

std::string shortened(const std::string& piece) {
  return first_characters(piece, kPieceCharacters);
}

template <typename Item, typename Word>
std::string listed(const std::vector<Item>& items, Word word) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kListed; ++i) {
    text += (i > 0 ? "、" : "") + word(items[i]);
  }
  if (items.size() > kListed) {
    text += "…";
  }
  return text;
}

// The advice for the commonest slips of a Chinese input method, which the list does not read:
// the first slip found in the unreadable pieces, in the order of this table.
std::string advice(const std::vector<std::string>& unreadable) {
  static const std::pair<std::string_view, const char*> kSlips[] = {
      {"，", "（请用英文逗号）"},    {"、", "（请用英文逗号）"},    {"；", "（请用英文逗号）"},
      {";", "（请用英文逗号）"},     {"－", "（范围请用 - 连接）"}, {"—", "（范围请用 - 连接）"},
      {"～", "（范围请用 - 连接）"}, {"~", "（范围请用 - 连接）"},  {"至", "（范围请用 - 连接）"},
      {"到", "（范围请用 - 连接）"},
  };
  for (const auto& [slip, words] : kSlips) {
    for (const std::string& piece : unreadable) {
      if (piece.find(slip) != std::string::npos) {
        return words;
      }
    }
  }
  // Full-width digits, U+FF10 to U+FF19: EF BC 90 to EF BC 99 in UTF-8.
  for (const std::string& piece : unreadable) {
    for (std::size_t i = 0; i + 2 < piece.size(); ++i) {
      const auto last = static_cast<unsigned char>(piece[i + 2]);
      if (piece.compare(i, 2, "\xEF\xBC") == 0 && last >= 0x90 && last <= 0x99) {
        return "（请用半角数字）";
      }
    }
  }
  return {};
}

}  // namespace

PageListHint page_list_hint(std::string_view page_str) {
  const CustomPagesReading reading = read_custom_pages(page_str);
  PageListHint hint;
  hint.selects_nothing = reading.pages.empty();
  hint.problem = hint.selects_nothing || !reading.unreadable.empty() || !reading.no_page.empty();

  std::vector<std::string> parts;
  if (!reading.pages.empty()) {
    parts.push_back(fmt::format("将盖第 {} 页", listed(reading.pages, [](auto range) {
                                  return range.first == range.second
                                             ? fmt::format("{}", range.first)
                                             : fmt::format("{}-{}", range.first, range.second);
                                })));
  }
  if (!reading.unreadable.empty()) {
    parts.push_back(fmt::format("无法识别: {}{}", listed(reading.unreadable, shortened),
                                advice(reading.unreadable)));
  }
  if (!reading.no_page.empty()) {
    parts.push_back(fmt::format("无效页码: {}（页码从 1 起，范围前小后大）",
                                listed(reading.no_page, shortened)));
  }
  if (parts.empty()) {
    parts.push_back("未填写页码");
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    hint.text += (i > 0 ? "；" : "") + parts[i];
  }
  return hint;
}

}  // namespace vardelle
