#include "rules/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vardelle {
namespace {

struct ShownCase {
  std::string name;
  std::string text;
  std::string shown;
};

class ShownText : public testing::TestWithParam<ShownCase> {};

// A second pass must change nothing, which holds because backslashes are never escaped and every
// escape written is plain ASCII.
TEST_P(ShownText, SpellsOutWhatCouldForgeOrHide) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(shown_text(c.text), c.shown);
  // What is shown has nothing left to escape.
  EXPECT_EQ(shown_text(c.shown), c.shown);
}

// Bad UTF-8 is escaped one byte at a time: overlong forms, surrogates and values above U+10FFFF
// are treated like stray or cut bytes, while U+10FFFF itself is kept; U+202F, U+2065, U+206A and
// U+200D stay, bounding the escaped ranges.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownText,
    testing::Values(
        ShownCase{"ChineseKept", "合同 (副本) 2026 🙂.pdf", "合同 (副本) 2026 🙂.pdf"},
        ShownCase{"BackslashKept", "C:\\合同\\a.pdf", "C:\\合同\\a.pdf"},
        ShownCase{"EscapedTextKept", "a\\nb\\x1b\\u202e", "a\\nb\\x1b\\u202e"},
        ShownCase{"Empty", "", ""},
        ShownCase{"ForgedSummaryLines", "a\n处理完成！\r\n成功: 3 个文件\t.pdf",
                  "a\\n处理完成！\\r\\n成功: 3 个文件\\t.pdf"},
        ShownCase{"TerminalEscape", "\x1b[2Jx", "\\x1b[2Jx"},
        ShownCase{"OtherAsciiControls", std::string("a\0b\x7f\x01", 5), "a\\x00b\\x7f\\x01"},
        ShownCase{"C1Controls", "a\u0085b\u009bc\u0080", "a\\u0085b\\u009bc\\u0080"},
        ShownCase{"RightToLeftOverride", "invoice\u202Efdp.exe", "invoice\\u202efdp.exe"},
        ShownCase{"OtherBidiMarks",
                  "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C",
                  "\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c"},
        ShownCase{"LineSeparators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        ShownCase{"NeighboursOfBidiKept", "\u2029\u202F\u2065\u206A\u200D",
                  "\\u2029\u202F\u2065\u206A\u200D"},
        ShownCase{"InvalidByte", "a\xff.pdf", "a\\xff.pdf"},
        ShownCase{"LatinOneName", "caf\xe9.pdf", "caf\\xe9.pdf"},
        ShownCase{"StrayContinuation", "\x80\xbf", "\\x80\\xbf"},
        ShownCase{"CutSequence", "\xe5\x90.pdf", "\\xe5\\x90.pdf"},
        ShownCase{"CutAtTheEnd", "a\xe5\x90", "a\\xe5\\x90"},
        ShownCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        ShownCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        ShownCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        ShownCase{"LastCodePointKept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
