/*
 * Builds the texts shown to the user after a run: the success and failure summary, why a file went
 * unsealed, which pages were left without a seal, and the notes listing such files. Each list is
 * cut to a fixed length, followed by a line counting what was left out, so a run over many files
 * still gives a short text.
 */
#include "output/run_summary.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vardelle {

namespace {

// The summary lists only this many reasons; the others are only counted.
constexpr std::size_t kListedReasons = 5;
// The notes on files without a seal or with pages left without one name this many.
constexpr std::size_t kListedUnsealed = 10;
// The text on pages left without a seal names this many ranges.
constexpr std::size_t kListedRanges = 6;

// The heading comes first, then up to ten details, each on its own "• " line. With 13 details, 10
// are listed and a last line counts the remaining 3.
std::string listed_note(const std::string& heading, const std::vector<std::string>& details) {
  std::string text = heading;
  const std::size_t listed = std::min(details.size(), kListedUnsealed);
  for (std::size_t i = 0; i < listed; ++i) {
    text += "\n• " + details[i];
  }
  if (details.size() > kListedUnsealed) {
    text += fmt::format("\n… 还有 {} 个", details.size() - kListedUnsealed);
  }
  return text;
}

}  // namespace

// A comma goes before digit i whenever the digits still to come, including i, number a multiple of
// three. For "1234567" (7 digits) that is i=1 (6 left) and i=4 (3 left), giving "1,234,567". The i
// > 0 check keeps "123456" from starting with a comma. The reserve covers every comma added.
std::string format_size(std::uintmax_t bytes) {
  const std::string digits = std::to_string(bytes);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += digits[i];
  }
  return grouped;
}

std::string summary_text(int success, int failures, const std::vector<std::string>& error_details) {
  std::string text = fmt::format("处理完成！\n成功: {} 个文件\n失败: {} 个文件", success, failures);
  // With no failures, any entries in error_details are ignored.
  if (failures == 0) {
    return text;
  }
  text += "\n\n失败原因：\n";
  const std::size_t listed = std::min(error_details.size(), kListedReasons);
  for (std::size_t i = 0; i < listed; ++i) {
    // The heading already ends in a newline, so only the second and later reasons need one in
    // front.
    if (i > 0) {
      text += '\n';
    }
    text += "• " + error_details[i];
  }
  if (error_details.size() > kListedReasons) {
    text += fmt::format("\n... 还有 {} 个错误", error_details.size() - kListedReasons);
  }
  return text;
}

std::string unsealed_text(Unsealed why, int pages) {
  switch (why) {
    case Unsealed::kNoPages:
      return "文件没有页面";
    case Unsealed::kNoPageSelected:
      return fmt::format("页码没有选中本文件的任何一页（共 {} 页）", pages);
    case Unsealed::kTooFewForSeam:
      return "只有 1 页，无法盖骑缝章";
    case Unsealed::kNoKeyword:
      return "页面上找不到关键字";
    case Unsealed::kNothingPlaced:
      // kNothingPlaced breaks out to the return below, which also gives a text for any value
      // outside the listed cases.
      break;
  }
  return "印章没有放到任何一页上";
}

std::string missed_pages_text(const std::vector<int>& missed, int pages) {
  std::vector<std::string> ranges;
  // Folds runs of consecutive pages into ranges. For [3, 5, 6, 7, 8], i=0 gives "3", and i=1
  // extends last to 4, giving "5-8". An empty list gives no ranges at all.
  for (std::size_t i = 0; i < missed.size();) {
    std::size_t last = i;
    while (last + 1 < missed.size() && missed[last + 1] == missed[last] + 1) {
      ++last;
    }
    ranges.push_back(last == i ? std::to_string(missed[i])
                               : fmt::format("{}-{}", missed[i], missed[last]));
    i = last + 1;
  }
  const std::size_t listed = std::min(ranges.size(), kListedRanges);
  const std::vector<std::string> shown(ranges.begin(), ranges.begin() + std::ptrdiff_t(listed));
  // Only the first six ranges are joined. The ellipsis is added only when more ranges exist than
  // are shown.
  return fmt::format("第 {}{} 页（共 {} 页）", fmt::join(shown, "、"),
                     ranges.size() > listed ? "…" : "", pages);
}

std::string unsealed_summary_text(const std::vector<std::string>& unsealed_details) {
  return listed_note("以下文件没有盖上印章，保存的是未盖章的副本：", unsealed_details);
}

std::string missed_pages_summary_text(const std::vector<std::string>& missed_details) {
  return listed_note("以下文件有选中的页面没有盖上印章（原因见日志）：", missed_details);
}

std::string keyword_missing_summary_text(const std::vector<std::string>& file_names) {
  return listed_note("以下文件的页面上找不到关键字（详见日志）：", file_names);
}

}  // namespace vardelle
