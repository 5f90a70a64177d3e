/*
 * Checks that two ways of counting a content stream's operator balance agree: MuPDF's lexer and a
 * fast byte scanner. Each table row goes through lex_balance, scan_balance and content_balance.
 * Where the scanner gives up, only the lexer's count and the combined count are compared. A second
 * test builds a two-page PDF and counts each page's Contents with page_content_balance, checking
 * the count, the bytes read and the error raised once a byte budget is exceeded.
 */
#include "pdf/content_balance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "pdf/mupdf.h"
#include "rules/error.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

struct BalanceCase {
  const char* name;
  std::string content;
  ContentBalance expected;
  bool scanned = true;  // false where the scanner leaves the count to MuPDF's lexer
};

// Lets gtest name a failing row by its name instead of dumping its raw bytes.
void PrintTo(const BalanceCase& c, std::ostream* out) {
  *out << c.name;
}

// A view with no copy, valid only while `text` lives; here that is the row held by GetParam for
// the whole test.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every row is counted by MuPDF's lexer and, where it does not give up, by the fast scanner:
// the two must agree, since either may count a given page.
const std::vector<BalanceCase> kCases = {
    {"Empty", "", {0, false, false}},
    {"Balanced", "q 1 0 0 1 0 0 cm Q", {0, false, false}},
    {"OneLeftOpen", "q q 0 g Q", {1, false, false}},
    {"Surplus", "Q q", {1, true, false}},
    {"SurplusAfterBalanced", "q Q Q", {0, true, false}},
    {"GluedTokensAreNotOperators", "qQ Qq q1 /q", {0, false, false}},
    {"Comment", "q % Q Q\nQ q %Q", {1, false, false}},
    {"CommentEndingInReturn", "%Q\rq", {1, false, false}},
    {"Strings", "q (Q) Tj (a (Q) b) Tj (\\) Q) Tj", {1, false, false}},
    {"HexStringAndDictionary", "q <51> Tj << /Q 1 >> BDC EMC Q", {0, false, false}},
    {"ArraysDelimit", "[q]Q", {0, false, false}},
    {"InlineImageData", "q BI /W 2 /H 1 ID \x01Q Q\n EI Q", {0, false, false}},
    {"InlineImageDataUnterminated", "q BI ID Q Q", {1, false, true}},
    {"TextObjectLeftOpen", "BT /F1 12 Tf ET BT (a) Tj", {0, false, true}},
    {"MarkedContentLeftOpen", "/OC /Hidden BDC /P BMC EMC", {0, false, true}},
    {"ArrayLeftOpen", "q [(a) 2", {1, false, true}},
    {"DictionaryLeftOpen", "/P << /MCID 0 BDC", {0, false, true}},
    {"EscapedKeywordIsNotAnOperator", "q Q#51", {1, false, false}, false},
    {"LongNumber", "q " + std::string(200, '1') + " Q", {0, false, false}, false},
};

class ContentBalanceTable : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(ContentBalanceTable, ScannerAndLexerAgree) {
  const BalanceCase& c = GetParam();
  mupdf::Context ctx;
  EXPECT_EQ(lex_balance(ctx.get(), bytes(c.content)), c.expected);
  const std::optional<ContentBalance> scanned = scan_balance(bytes(c.content));
  // A row marked false must see the scanner decline; where it does give a value, that value must
  // match the lexer's.
  EXPECT_EQ(scanned.has_value(), c.scanned);
  if (scanned) {
    EXPECT_EQ(*scanned, c.expected);
  }
  // content_balance must give the table's count whichever of the two counters it relies on.
  EXPECT_EQ(content_balance(ctx.get(), bytes(c.content)), c.expected);
}

// Each instance is named after its row, so row names must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P(Contents, ContentBalanceTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A page's content is counted as it is read; content larger than what is held at once goes
// through the lexer a piece at a time, and reading stops at the budget.
TEST(PageContentBalance, CountsLargeContentWithinItsBudget) {
  mupdf::Context ctx;
  test::PdfBuilder pdf(ctx);
  const std::string small = "q 1 0 0 1 0 0 cm q Q";
  // Padding past kHeldContent by 4 MiB forces the lexer to take this page in pieces; `q … Q q`
  // still ends with one q left open.
  const std::string large = "q " + std::string(kHeldContent + 4 * 1024 * 1024, ' ') + "Q q";
  pdf.add_page(test::kA4, small);
  pdf.add_page(test::kA4, large);
  // The lookup runs inside guarded so that a MuPDF error arrives as an Error exception.
  const auto contents = [&](int page) {
    pdf_obj* found = nullptr;
    mupdf::guarded(ctx.get(),
                   [&] { found = pdf_dict_get(ctx.get(), pdf.page(page), PDF_NAME(Contents)); });
    return found;
  };

  // Two q and one Q leave one open.
  const ContentCount counted_small = page_content_balance(ctx.get(), pdf.doc(), contents(0), 1000);
  EXPECT_EQ(counted_small.balance, (ContentBalance{1, false, false}));
  EXPECT_GE(counted_small.bytes, small.size());

  const ContentCount counted_large =
      page_content_balance(ctx.get(), pdf.doc(), contents(1), large.size() + 16);
  EXPECT_EQ(counted_large.balance, (ContentBalance{1, false, false}));
  EXPECT_GE(counted_large.bytes, large.size());

  // A budget of 10 is below the small page's 20 bytes, and kHeldContent + 1024 is below the large
  // page's size, so both calls must throw.
  for (const std::uint64_t budget : {std::uint64_t{10}, std::uint64_t{kHeldContent + 1024}}) {
    try {
      page_content_balance(ctx.get(), pdf.doc(), contents(budget > 10 ? 1 : 0), budget);
      ADD_FAILURE() << "no error for a budget of " << budget;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "page content too large");
    }
  }
}

}  // namespace
}  // namespace vardelle
