/*
 * Checks the text builders for end-of-run summaries. format_size groups digits in threes with
 * commas. summary_text lists up to five failure reasons and counts the rest. unsealed_summary_text
 * names up to ten files, and missed_pages_text joins consecutive page numbers into ranges and cuts
 * long lists.
 */
#include "output/run_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vardelle {
namespace {

TEST(FormatSize, GroupsThreeDigitsFromTheRight) {
  const struct {
    std::uintmax_t bytes;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
  }
}

std::vector<std::string> reasons(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    // Reasons are numbered from 1, so reasons(7) gives f1 to f7; f6 and f7 are the ones counted
    // rather than listed.
    out.push_back("f" + std::to_string(i) + ".pdf: bad");
  }
  return out;
}

TEST(SummaryText, AllSucceededHasCountsOnly) {
  EXPECT_EQ(summary_text(4, 0, {}), "处理完成！\n成功: 4 个文件\n失败: 0 个文件");
}

TEST(SummaryText, ListsEachReasonUpToFive) {
  EXPECT_EQ(summary_text(2, 1, {"b.pdf: Cannot open PDF: no objects found"}),
            "处理完成！\n成功: 2 个文件\n失败: 1 个文件\n\n失败原因：\n"
            "• b.pdf: Cannot open PDF: no objects found");
  EXPECT_EQ(summary_text(0, 5, reasons(5)),
            "处理完成！\n成功: 0 个文件\n失败: 5 个文件\n\n失败原因：\n"
            "• f1.pdf: bad\n• f2.pdf: bad\n• f3.pdf: bad\n• f4.pdf: bad\n• f5.pdf: bad");
}

TEST(SummaryText, CountsTheReasonsBeyondFive) {
  EXPECT_EQ(summary_text(1, 7, reasons(7)),
            "处理完成！\n成功: 1 个文件\n失败: 7 个文件\n\n失败原因：\n"
            "• f1.pdf: bad\n• f2.pdf: bad\n• f3.pdf: bad\n• f4.pdf: bad\n• f5.pdf: bad\n"
            "... 还有 2 个错误");
}

TEST(UnsealedSummaryText, NamesTenFilesThenCountsTheRest) {
  std::string ten = "以下文件没有盖上印章，保存的是未盖章的副本：";
  for (int i = 1; i <= 10; ++i) {
    ten += "\n• f" + std::to_string(i) + ".pdf: bad";
  }
  EXPECT_EQ(unsealed_summary_text(reasons(10)), ten);
  // Twelve files: the first ten are named and the last two are counted.
  EXPECT_EQ(unsealed_summary_text(reasons(12)), ten + "\n… 还有 2 个");
}

TEST(MissedPagesText, JoinsRunsOfPagesIntoRangesAndCutsALongList) {
  EXPECT_EQ(missed_pages_text({2}, 3), "第 2 页（共 3 页）");
  // 914, 915 and 916 are consecutive and join into 914-916; 1000 stands alone.
  EXPECT_EQ(missed_pages_text({914, 915, 916, 1000}, 1000), "第 914-916、1000 页（共 1000 页）");
  // The list stops after six entries, with the run 11-13 counting as one, so 15 is left out behind
  // the ellipsis.
  EXPECT_EQ(missed_pages_text({1, 3, 5, 7, 9, 11, 12, 13, 15}, 20),
            "第 1、3、5、7、9、11-13… 页（共 20 页）");
}

}  // namespace
}  // namespace vardelle
