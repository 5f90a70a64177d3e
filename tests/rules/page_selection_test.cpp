/*
 * Tests the page-selection rules. parse_custom_pages turns text such as "1,3,5-8" into ascending,
 * duplicate-free zero-based indexes inside the document. read_custom_pages reports the same text
 * as merged one-based ranges, along with the pieces it could not read and the pieces that name no
 * page. pages_to_stamp, should_show_stamp, whole_seal_pages and seam_pages decide, for each mode,
 * which pages a run stamps and which the preview shows. Mode and choice strings must match
 * exactly, and unknown ones select nothing, except an unknown seam choice, which crosses every
 * page.
 */
#include "rules/page_selection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vardelle {
namespace {

// expected holds zero-based indexes in ascending order, with no repeats.
struct ParseCase {
  std::string name;
  std::string text;
  int total_pages;
  std::vector<int> expected;
};

class ParseCustomPages : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCustomPages, ReadsPageIndexes) {
  const ParseCase& c = GetParam();
  // The text is printed with any failure, because several cases differ by one character.
  EXPECT_EQ(parse_custom_pages(c.text, c.total_pages), c.expected) << "text: " << c.text;
}

// Pages are one-based and pieces split on ASCII commas only. A piece is a number or a low-high
// range; blanks, including U+3000, are allowed around numbers and the hyphen, and one plus sign
// may sit directly before the digits. Any other piece is dropped whole, so "1-2-3,4" keeps only
// page 4. Values beyond the document are cut to it rather than wrapping, so
// "2-99999999999999999999" of 3 pages gives 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCustomPages,
    testing::Values(
        ParseCase{"SinglesAndRange", "1,3,5-8", 10, {0, 2, 4, 5, 6, 7}},
        ParseCase{"OrderOfTextIgnored", "5-8,1,3", 10, {0, 2, 4, 5, 6, 7}},
        ParseCase{"DuplicatesOnce", "3,3,1-3", 10, {0, 1, 2}},
        ParseCase{"OnePageRange", "1-1", 10, {0}}, ParseCase{"LastPage", "10", 10, {9}},
        ParseCase{"AllOutsideDocument", "0,11,12", 10, {}},
        ParseCase{"RangeCutAtLastPage", "8-12", 10, {7, 8, 9}},
        ParseCase{"RangeFromZero", "0-2", 10, {0, 1}}, ParseCase{"ReversedRange", "5-3", 10, {}},
        ParseCase{"BlanksAroundNumbers", "2 , 4 - 6", 10, {1, 3, 4, 5}},
        ParseCase{"TabsAndNewlines", "\t2\n,\r4-\t5 ", 10, {1, 3, 4}},
        ParseCase{"IdeographicSpaces", "\u30002\u3000,\u30004\u3000-\u30005", 10, {1, 3, 4}},
        ParseCase{"EmptyPieceIgnored", "1,,2", 10, {0, 1}},
        ParseCase{"LetterPieceIgnored", "a,2", 10, {1}}, ParseCase{"PlusSign", "+2", 10, {1}},
        ParseCase{"PlusSignsInRange", "+2-+4", 10, {1, 2, 3}},
        ParseCase{"PlusAlone", "+,3", 10, {2}}, ParseCase{"TwoPlusSigns", "++2", 10, {}},
        ParseCase{"BlankAfterPlus", "+ 2", 10, {}}, ParseCase{"LeadingZeros", "007", 10, {6}},
        ParseCase{"DecimalPoint", "2.0", 10, {}}, ParseCase{"BlankBetweenDigits", "1 2", 10, {}},
        ParseCase{"NegativeNumber", "-3", 10, {}}, ParseCase{"OpenRange", "3-", 10, {}},
        ParseCase{"TwoHyphens", "1-2-3,4", 10, {3}},
        ParseCase{"FullWidthComma", "1\uFF0C3", 10, {}},
        ParseCase{"FullWidthDigits", "\uFF13", 10, {}}, ParseCase{"EmptyText", "", 10, {}},
        ParseCase{"OnlyCommas", ",,,", 10, {}}, ParseCase{"NoPages", "1", 0, {}},
        ParseCase{"HugeRange", "1-1000000000", 3, {0, 1, 2}},
        ParseCase{"TwentyDigitNumber", "99999999999999999999", 3, {}},
        ParseCase{"TwentyDigitRangeEnd", "2-99999999999999999999", 3, {1, 2}},
        ParseCase{"TwentyDigitRangeStart", "99999999999999999999-1", 3, {}},
        ParseCase{"ManyLeadingZeros", "00000000000000000000000002", 3, {1}},
        ParseCase{"OverlappingRanges", "2-5,4-7,1", 10, {0, 1, 2, 3, 4, 5, 6}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

struct ReadingCase {
  std::string name;
  std::string text;
  // pages are one-based inclusive {first, last} ranges; unreadable and no_page hold offending
  // pieces with surrounding blanks removed.
  CustomPagesReading expected;
};

class ReadCustomPages : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadCustomPages, SaysWhatEachPieceSelects) {
  const ReadingCase& c = GetParam();
  // No page count is passed here, so ranges are bounded only by the int range, which is why the
  // huge case stops at INT_MAX.
  const CustomPagesReading reading = read_custom_pages(c.text);
  EXPECT_EQ(reading.pages, c.expected.pages) << "text: " << c.text;
  EXPECT_EQ(reading.unreadable, c.expected.unreadable) << "text: " << c.text;
  EXPECT_EQ(reading.no_page, c.expected.no_page) << "text: " << c.text;
}

// "5-8,1, 3,2,9" gives {1, 3} and {5, 9}: ranges are sorted and touching ones merge, so 1, 2 and 3
// join, and 5-8 joins 9. "0-2" drops its zero and starts at 1, while "0" alone and the reversed
// "5-3" name no page.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadCustomPages,
    testing::Values(ReadingCase{"RangesMergedInOrder", "5-8,1, 3,2,9", {{{1, 3}, {5, 9}}, {}, {}}},
                    ReadingCase{"ChineseComma", "1\uFF0C3", {{}, {"1\uFF0C3"}, {}}},
                    ReadingCase{"LettersBesidePages", "1, abc ,4", {{{1, 1}, {4, 4}}, {"abc"}, {}}},
                    ReadingCase{"ZeroAndReversedNameNoPage", "0,5-3", {{}, {}, {"0", "5-3"}}},
                    ReadingCase{"RangeFromZeroStartsAtOne", "0-2", {{{1, 2}}, {}, {}}},
                    ReadingCase{"BlankPiecesIgnored", " , ,", {{}, {}, {}}},
                    ReadingCase{"HugeNumbersCapped",
                                "2-99999999999999999999",
                                {{{2, std::numeric_limits<int>::max()}}, {}, {}}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

struct PagesCase {
  std::string name;
  std::string mode;
  std::string custom_pages;
  int total_pages;
  std::vector<int> stamped;  // pages_to_stamp
  std::vector<int> shown;    // pages whose should_show_stamp says show
  bool is_cross_page;        // the flag on every page of the document
};

class PageRules : public testing::TestWithParam<PagesCase> {};

TEST_P(PageRules, StampedAndShownPages) {
  const PagesCase& c = GetParam();
  EXPECT_EQ(pages_to_stamp(c.mode, c.custom_pages, c.total_pages), c.stamped);
  std::vector<int> shown;
  for (int i = 0; i < c.total_pages; ++i) {
    // This takes the page index before the total and the custom text last, unlike pages_to_stamp.
    StampVisibility v = should_show_stamp(c.mode, i, c.total_pages, c.custom_pages);
    if (v.show) {
      shown.push_back(i);
    }
    // is_cross_page depends only on the mode, never on the page.
    EXPECT_EQ(v.is_cross_page, c.is_cross_page) << "page index " << i;
  }
  EXPECT_EQ(shown, c.shown);
}

// "every_page" and "FIRST_PAGE" differ from every StampMode name and select nothing, so modes are
// matched exactly and are case-sensitive.
std::vector<PagesCase> page_rule_cases() {
  const std::string first(StampMode::FIRST_PAGE);
  const std::string last(StampMode::LAST_PAGE);
  const std::string all(StampMode::ALL_PAGES);
  const std::string custom(StampMode::CUSTOM_PAGES);
  const std::string cross(StampMode::CROSS_PAGE);
  // Custom "2,4-5,9" of 7 pages drops 9 and gives 1, 3, 4. Custom "2" of a one-page document
  // selects nothing. Cross mode gives no page list and shows every page, and is_cross_page is set
  // even when there are no pages.
  return {
      {"FirstOfNone", first, "1", 0, {}, {}, false},
      {"LastOfNone", last, "1", 0, {}, {}, false},
      {"AllOfNone", all, "1", 0, {}, {}, false},
      {"CustomOfNone", custom, "1", 0, {}, {}, false},
      {"CrossOfNone", cross, "1", 0, {}, {}, true},
      {"UnknownOfNone", "every_page", "1", 0, {}, {}, false},
      {"FirstOfOne", first, "1", 1, {0}, {0}, false},
      {"LastOfOne", last, "1", 1, {0}, {0}, false},
      {"AllOfOne", all, "1", 1, {0}, {0}, false},
      {"CustomOfOneListed", custom, "1", 1, {0}, {0}, false},
      {"CustomOfOneNotListed", custom, "2", 1, {}, {}, false},
      // The preview shows the whole seal while a run stamps nothing.
      {"CrossOfOne", cross, "1", 1, {}, {0}, true},
      {"UnknownOfOne", "every_page", "1", 1, {}, {}, false},
      {"FirstOfSeven", first, "1", 7, {0}, {0}, false},
      {"LastOfSeven", last, "1", 7, {6}, {6}, false},
      {"AllOfSeven", all, "1", 7, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, false},
      {"CustomOfSeven", custom, "2,4-5,9", 7, {1, 3, 4}, {1, 3, 4}, false},
      // A run hands the seam mode to seam stamping instead of asking for a page list.
      {"CrossOfSeven", cross, "1", 7, {}, {0, 1, 2, 3, 4, 5, 6}, true},
      {"UnknownOfSeven", "every_page", "1", 7, {}, {}, false},
      {"ModeInCapitals", "FIRST_PAGE", "1", 7, {}, {}, false},
      {"CustomTwoAndFourOfThree", custom, "2,4", 3, {1}, {1}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, PageRules, testing::ValuesIn(page_rule_cases()),
                         [](const testing::TestParamInfo<PagesCase>& info) {
                           return info.param.name;
                         });

// The seam mode's contract choices: which pages get the whole seal and which the seam crosses.
TEST(ContractPages, WholeSealAndSeamPagesOfEachChoice) {
  // Each case sets the five settings the two functions read, with the expected whole-seal and
  // crossed pages as zero-based indexes.
  const struct {
    const char* name;
    std::string mode, whole_seal, whole_pages, seam_choice, seam_list;
    int total_pages;
    std::vector<int> whole, crossed;
  } cases[] = {
      {"Defaults", "cross_page", "none", "", "all", "", 3, {}, {0, 1, 2}},
      {"FirstAndLastOfOne", "cross_page", "first_and_last", "", "all", "", 1, {0}, {0}},
      {"FirstAndLastOfSeven",
       "cross_page",
       "first_and_last",
       "",
       "all",
       "",
       7,
       {0, 6},
       {0, 1, 2, 3, 4, 5, 6}},
      {"CustomListsBeyondTheEnd",
       "cross_page",
       "custom_pages",
       "2,9",
       "custom_pages",
       "6-9",
       7,
       {1},
       {5, 6}},
      {"UnknownChoices", "cross_page", "every_page", "1", "some", "1", 2, {}, {0, 1}},
      {"OtherModes", "last_page", "first_page", "", "custom_pages", "1-2", 3, {}, {}},
      {"NoPages", "cross_page", "last_page", "", "all", "", 0, {}, {}},
  };
  for (const auto& c : cases) {
    // The loop is not parameterised, so SCOPED_TRACE labels each failure with its case name.
    SCOPED_TRACE(c.name);
    StampSettings settings;
    settings.stamp_mode = c.mode;
    settings.seam_whole_seal = c.whole_seal;
    settings.seam_whole_pages = c.whole_pages;
    settings.seam_page_choice = c.seam_choice;
    settings.seam_pages = c.seam_list;
    // first_and_last on one page gives {0} once. Any mode other than cross_page empties both lists
    // whatever the choices. Custom lists are cut at the last page, so "6-9" of 7 crosses pages 5
    // and 6.
    EXPECT_EQ(whole_seal_pages(settings, c.total_pages), c.whole);
    EXPECT_EQ(seam_pages(settings, c.total_pages), c.crossed);
  }
}

}  // namespace
}  // namespace vardelle
