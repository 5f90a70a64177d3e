/*
 * Tests the file-list helpers of the panels: natural_less for ordering file names, pdf_files_in
 * for listing a folder's PDF files in that order, and files_to_append and add_unique_files for
 * merging new paths into a list without repeats. Each parameterised table prints cases through
 * PrintTo and names tests through a lambda, so a failure shows the case's name rather than its
 * paths. Folder tests build their files in a test::TempDir and compare bare names only.
 */
#include "panels/pdf_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Keeps only file names, so expectations do not depend on where the temporary folder lies.
std::vector<std::string> names_of(const std::vector<fs::path>& files) {
  std::vector<std::string> names;
  for (const fs::path& file : files) {
    names.push_back(file.filename().string());
  }
  return names;
}

struct OrderCase {
  std::string name;
  std::string first;
  std::string second;
};

// googletest calls this to show a parameter in failure messages; only the case's name is printed.
void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << c.name;
}

class NaturalOrder : public testing::TestWithParam<OrderCase> {};

// Each pair must be strictly ordered one way only, and no name may come before itself, as a sort's
// comparator requires.
TEST_P(NaturalOrder, PutsFirstBeforeSecond) {
  const OrderCase& c = GetParam();
  EXPECT_TRUE(natural_less(c.first, c.second));
  EXPECT_FALSE(natural_less(c.second, c.first));
  EXPECT_FALSE(natural_less(c.first, c.first));
}

// The 20- and 21-digit names exceed the range of a 64-bit unsigned integer (about 1.8e19), so the
// numbers must be compared as digit runs, not parsed into a 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    FileNames, NaturalOrder,
    testing::Values(OrderCase{"NumbersByValue", "2.pdf", "10.pdf"},
                    OrderCase{"NumberAfterLetters", "a2.pdf", "a10.pdf"},
                    OrderCase{"LaterNumberDecidesWhenFirstIsEqual", "v1.2.pdf", "v1.10.pdf"},
                    OrderCase{"NumberBeforeTextThatFollows", "file2b.pdf", "file10a.pdf"},
                    OrderCase{"NumbersLongerThan64Bits", "99999999999999999999.pdf",
                              "100000000000000000000.pdf"},
                    OrderCase{"LetterCaseIgnored", "apple.pdf", "Banana.pdf"},
                    OrderCase{"UnderscoreBeforeLetters", "_draft.pdf", "Appendix.pdf"},
                    // Names equal but for letter case or leading zeros fall back to their text.
                    OrderCase{"SameNameUpperCaseFirst", "Report.pdf", "report.pdf"},
                    OrderCase{"LeadingZeroFirst", "01.pdf", "1.pdf"},
                    OrderCase{"ShorterNameFirst", "a.pdf", "a.pdf.pdf"},
                    OrderCase{"NonAsciiAfterAscii", "z.pdf", "合同.pdf"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// The expected list shows that the extension is matched in any letter case (B.PDF), that "pdf" and
// "x.pdf.txt" are left out, and that numbers sort by value: 1, 2, 10, then a2 before a10.
TEST(PdfFilesIn, FindsPdfFilesOfTheFolderInNaturalOrder) {
  test::TempDir dir;
  for (const char* name : {"10.pdf", "b1.pdf", "2.pdf", "a10.pdf", "c.pdf", "B.PDF", "1.pdf",
                           "a2.pdf", "notes.txt", "pdf", "x.pdf.txt"}) {
    test::write_file(dir / name, "");
  }
  // A PDF in a subfolder must not be listed, so the scan does not descend into folders.
  test::write_file(dir / "sub" / "in-sub.pdf", "");
  // A folder whose name ends in .pdf is not a file and must be skipped.
  fs::create_directory(dir / "folder.pdf");

  EXPECT_EQ(names_of(pdf_files_in(dir.path())),
            (std::vector<std::string>{"1.pdf", "2.pdf", "10.pdf", "a2.pdf", "a10.pdf", "B.PDF",
                                      "b1.pdf", "c.pdf"}));
}

#ifndef _WIN32
// Symbolic links and named pipes exist only in this form outside Windows; a link to a regular file
// is listed under the link's own name, while the dangling link, the link to a folder and the pipe
// are dropped despite their names.
TEST(PdfFilesIn, TakesLinksToFilesAndSkipsOtherEntries) {
  test::TempDir dir;
  test::write_file(dir / "real.pdf", "");
  fs::create_symlink(dir / "real.pdf", dir / "link.pdf");
  fs::create_symlink(dir / "gone", dir / "dangling.pdf");
  fs::create_directory_symlink(dir.path(), dir / "folder-link.pdf");
  // The test means nothing without the pipe, hence an assertion rather than an expectation.
  ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);

  EXPECT_EQ(names_of(pdf_files_in(dir.path())), (std::vector<std::string>{"link.pdf", "real.pdf"}));
}
#endif

// Both a missing path and a path naming a regular file give an empty list rather than an error.
TEST(PdfFilesIn, MissingFolderGivesNone) {
  test::TempDir dir;
  EXPECT_TRUE(pdf_files_in(dir / "missing").empty());
  test::write_file(dir / "file.pdf", "");
  EXPECT_TRUE(pdf_files_in(dir / "file.pdf").empty());
}

// `list` is what is already listed, `more` the batch offered, and `appended` the paths expected to
// be added, in order.
struct AppendCase {
  std::string name;
  std::vector<fs::path> list;
  std::vector<fs::path> more;
  std::vector<fs::path> appended;
};

void PrintTo(const AppendCase& c, std::ostream* out) {
  *out << c.name;
}

// What is appended where paths follow Windows' rules, and what elsewhere.
std::vector<fs::path> by_platform([[maybe_unused]] std::vector<fs::path> on_windows,
                                  [[maybe_unused]] std::vector<fs::path> elsewhere) {
#ifdef _WIN32
  // Letter case and kind of slash are handled differently on Windows, so such cases expect a
  // different result there.
  return on_windows;
#else
  return elsewhere;
#endif
}

class AppendFiles : public testing::TestWithParam<AppendCase> {};

// files_to_append must report the new paths, and add_unique_files must append exactly those to its
// list in place and return their count.
TEST_P(AppendFiles, AppendsEachNewPathOnceAsWritten) {
  const AppendCase& c = GetParam();
  EXPECT_EQ(files_to_append(c.list, c.more), c.appended);

  // A copy, since the parameter is const and add_unique_files changes the list it is given.
  std::vector<fs::path> list = c.list;
  EXPECT_EQ(add_unique_files(list, c.more), c.appended.size());
  std::vector<fs::path> merged = c.list;
  merged.insert(merged.end(), c.appended.begin(), c.appended.end());
  EXPECT_EQ(list, merged);
}

// Paths count as the same after dropping ".", doubled slashes and "x/.."
// (SamePathSpelledOtherwise), yet the spelling stored is the one first offered; on Windows letter
// case and slashes do not tell paths apart, elsewhere both KindOfSlash paths are new and distinct.
INSTANTIATE_TEST_SUITE_P(
    FileList, AppendFiles,
    testing::Values(
        AppendCase{"IntoEmptyList", {}, {"/d/b.pdf", "/d/a.pdf"}, {"/d/b.pdf", "/d/a.pdf"}},
        AppendCase{"DuplicateWithinOneBatch",
                   {},
                   {"/d/a.pdf", "/d/b.pdf", "/d/a.pdf"},
                   {"/d/a.pdf", "/d/b.pdf"}},
        AppendCase{"DuplicateOfListedPath", {"/d/a.pdf"}, {"/d/b.pdf", "/d/a.pdf"}, {"/d/b.pdf"}},
        AppendCase{
            "EveryPathListedAlready", {"/d/a.pdf", "/d/b.pdf"}, {"/d/b.pdf", "/d/a.pdf"}, {}},
        AppendCase{"SameNameInAnotherFolder", {"/d/a.pdf"}, {"/e/a.pdf"}, {"/e/a.pdf"}},
        AppendCase{"SamePathSpelledOtherwise",
                   {"/d/a.pdf"},
                   {"/d/./a.pdf", "/d//a.pdf", "/d/x/../a.pdf"},
                   {}},
        // The path as first added is the one kept.
        AppendCase{"FirstSpellingKept", {}, {"/d/./b.pdf", "/d/b.pdf"}, {"/d/./b.pdf"}},
        AppendCase{"LetterCase", {"/d/a.pdf"}, {"/D/A.PDF"}, by_platform({}, {"/D/A.PDF"})},
        AppendCase{"KindOfSlash",
                   {"C:/Docs/a.pdf"},
                   {"C:\\Docs\\a.pdf", "c:\\docs/A.pdf"},
                   by_platform({}, {"C:\\Docs\\a.pdf", "c:\\docs/A.pdf"})}),
    [](const testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardelle
