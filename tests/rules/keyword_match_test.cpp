/*
 * Checks find_last, which locates the last occurrence of a keyword in text after both are split
 * into code points by code_points, and checks code_points as a UTF-8 decoder. Blanks in either
 * string are ignored, including tabs, line breaks and U+3000. Half-width and full-width forms
 * match each other, and so do Latin letters of either case.
 */
#include "rules/keyword_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vardelle {
namespace {

struct MatchCase {
  std::string name;
  std::string text;
  std::string keyword;
  std::optional<TextRange> found;  // code point indexes into `text`
};

class KeywordMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(KeywordMatch, FindsTheLastOccurrence) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(find_last(code_points(c.text), code_points(c.keyword)), c.found);
}

// Ranges are half-open and span any skipped blanks: spaced glyphs give 0 to 11, and "ACME Ltd"
// gives 10 to 18, stopping before the full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordMatch,
    testing::Values(
        MatchCase{"Exact", "合同乙方（盖章）", "乙方（盖章）", TextRange{2, 8}},
        MatchCase{"LastOfTwo", "甲方（盖章）乙方甲方（盖章）", "甲方（盖章）", TextRange{8, 14}},
        MatchCase{"SpacesBetweenGlyphs", "甲 方 （ 盖 章 ）", "甲方（盖章）", TextRange{0, 11}},
        MatchCase{"LineBreakInside", "甲方\n（盖章）", "甲方（盖章）", TextRange{0, 7}},
        MatchCase{"BlanksInKeyword", "甲方（盖章）", " 甲方 （盖章）\t", TextRange{0, 6}},
        MatchCase{"HalfWidthTextFullWidthKeyword", "乙方(签章):", "乙方（签章）：",
                  TextRange{0, 7}},
        MatchCase{"FullWidthTextHalfWidthKeyword", "乙方（签章）：",
                  "乙方(签章):", TextRange{0, 7}},
        MatchCase{"FullWidthLatinAndDigits", "ＡＢＣ公司１号", "abc公司1号", TextRange{0, 7}},
        MatchCase{"IdeographicSpace", "甲方\u3000（盖章）", "甲方（盖章）", TextRange{0, 7}},
        MatchCase{"LatinCase", "Signed by ACME Ltd.", "acme ltd", TextRange{10, 18}},
        MatchCase{"Absent", "甲方（签字）", "甲方（盖章）", std::nullopt},
        MatchCase{"PartOnly", "甲方（盖", "甲方（盖章）", std::nullopt},
        MatchCase{"EmptyText", "", "盖章处", std::nullopt},
        MatchCase{"BlankKeyword", "盖章处", " \u3000", std::nullopt},
        MatchCase{"OtherPunctuationStaysApart", "甲方【盖章】", "甲方[盖章]", std::nullopt}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(KeywordMatch, DecodesUtf8AndMarksBrokenBytes) {
  EXPECT_EQ(code_points("A章"), std::u32string(U"A章"));
  // Each byte of the cut-short sequence becomes its own U+FFFD.
  EXPECT_EQ(code_points("a\xE7\x9B"), std::u32string(U"a\uFFFD\uFFFD"));
}

}  // namespace
}  // namespace vardelle
