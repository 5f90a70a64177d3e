/*
 * Checks page_list_hint against a table of typed page lists; the one parameterised test compares
 * the hint's wording and both flags with each row and prints the input text when any of them
 * differ.
 */
#include "panels/page_list_hint.h"

#include <gtest/gtest.h>

#include <string>

namespace vardelle {
namespace {

// One row of the table; `name` becomes the test's suffix, so it must be unique and usable as an
// identifier.
struct HintCase {
  std::string name;
  std::string text;
  std::string hint;
  bool problem;
  bool selects_nothing;
};

class PageListHintTest : public testing::TestWithParam<HintCase> {};

TEST_P(PageListHintTest, WordsWhatTheListSelects) {
  const HintCase& c = GetParam();
  const PageListHint hint = page_list_hint(c.text);
  EXPECT_EQ(hint.text, c.hint) << "text: " << c.text;
  EXPECT_EQ(hint.problem, c.problem) << "text: " << c.text;
  EXPECT_EQ(hint.selects_nothing, c.selects_nothing) << "text: " << c.text;
}

// A list that mixes good pages with unreadable or invalid pieces still selects pages
// (PagesAndSlips: problem true, selects_nothing false), but a list with nothing usable selects
// nothing; eight pages are shortened to the first six and an ellipsis, and a 17-letter piece to
// its first 12.
INSTANTIATE_TEST_SUITE_P(
    Table, PageListHintTest,
    testing::Values(
        HintCase{"Pages", "1,3,5-8", "将盖第 1、3、5-8 页", false, false},
        HintCase{"ChineseComma", "1，3", "无法识别: 1，3（请用英文逗号）", true, true},
        HintCase{"EnumerationComma", "1、3", "无法识别: 1、3（请用英文逗号）", true, true},
        HintCase{"ChineseDash", "5－8", "无法识别: 5－8（范围请用 - 连接）", true, true},
        HintCase{"FullWidthDigits", "３", "无法识别: ３（请用半角数字）", true, true},
        HintCase{"Letters", "abc", "无法识别: abc", true, true},
        HintCase{"NoPageNamed", "0,5-3", "无效页码: 0、5-3（页码从 1 起，范围前小后大）", true,
                 true},
        HintCase{"PagesAndSlips", "2, x, 0",
                 "将盖第 2 页；无法识别: x；无效页码: 0（页码从 1 起，范围前小后大）", true, false},
        HintCase{"Blank", " ", "未填写页码", true, true},
        HintCase{"ManyRangesShortened", "1,3,5,7,9,11,13,15", "将盖第 1、3、5、7、9、11… 页", false,
                 false},
        HintCase{"LongPieceShortened", "abcdefghijklmnopq", "无法识别: abcdefghijkl…", true, true}),
    [](const testing::TestParamInfo<HintCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
