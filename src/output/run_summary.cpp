#include "output/run_summary.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

namespace vardelle {

namespace {

// The summary lists only this many reasons; the others are only counted.
constexpr std::size_t kListedReasons = 5;

}  // namespace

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
  if (failures == 0) {
    return text;
  }
  text += "\n\n失败原因：\n";
  const std::size_t listed = std::min(error_details.size(), kListedReasons);
  for (std::size_t i = 0; i < listed; ++i) {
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

}  // namespace vardelle
