// Damaged and hostile inputs: each ends in bounded time, either stamped and checked or refused
// with a message, and a refused file leaves nothing in the output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "pdf/document_io.h"
#include "pdf/page_tree.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// kStampedFromQpdf: stamped from a copy that qpdf repaired, which the file's lines say.
enum class Outcome { kStamped, kStampedFromQpdf, kRefused, kEither };

struct DamagedCase {
  const char* name;
  std::function<std::string(mupdf::Context&)> make;
  Outcome outcome;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
  *out << c.name;
}

// A one-page PDF, changed by `change` before it is saved.
std::string one_page_pdf(mupdf::Context& ctx, const std::function<void(test::PdfBuilder&)>& change,
                         const pdf_write_options& options = pdf_default_write_options) {
  test::TempDir dir;
  test::PdfBuilder pdf(ctx);
  pdf.add_page();
  change(pdf);
  pdf.save(dir / "made.pdf", options);
  return test::read_file(dir / "made.pdf");
}

std::string good_pdf(mupdf::Context& ctx) {
  return one_page_pdf(ctx, [](test::PdfBuilder&) {});
}

void put_int(test::PdfBuilder& pdf, pdf_obj* dict, pdf_obj* key, int value) {
  mupdf::guarded(pdf.ctx(), [&] { pdf_dict_put_int(pdf.ctx(), dict, key, value); });
}

std::function<std::string(mupdf::Context&)> page_count_of(int count) {
  return [count](mupdf::Context& ctx) {
    return one_page_pdf(ctx, [count](test::PdfBuilder& pdf) {
      put_int(pdf, pdf.pages_root(), PDF_NAME(Count), count);
    });
  };
}

// The file's cross-reference entry for object `victim` given the offset of object `other`:
// MuPDF meets the damage only when it reads `victim`, and then rebuilds the cross-reference
// from the file.
std::string misdirected_entry(const std::string& pdf, int victim, int other) {
  const std::string::size_type table = pdf.find("\nxref\n");
  std::string::size_type first_entry = pdf.find('\n', pdf.find('\n', table + 1) + 1) + 1;
  const auto entry = [&](int number) { return first_entry + std::size_t(number) * 20; };
  std::string damaged = pdf;
  damaged.replace(entry(victim), 10, pdf.substr(entry(other), 10));
  return damaged;
}

// The number of the first object whose text starts with `start`.
int object_number(const std::string& pdf, const std::string& start) {
  std::smatch match;
  const std::regex object("(\\d+) 0 obj\\s*" + start);
  EXPECT_TRUE(std::regex_search(pdf, match, object)) << start;
  return std::stoi(match[1]);
}

std::string with_info_object(mupdf::Context& ctx) {
  return one_page_pdf(ctx, [](test::PdfBuilder& pdf) {
    mupdf::guarded(pdf.ctx(), [&] {
      pdf_obj* info = pdf_add_new_dict(pdf.ctx(), pdf.doc(), 1);
      pdf_dict_put_text_string(pdf.ctx(), info, PDF_NAME(Title), "Damaged");
      pdf_dict_put_drop(pdf.ctx(), pdf_trailer(pdf.ctx(), pdf.doc()), PDF_NAME(Info), info);
    });
  });
}

// A one-page PDF written by hand, its page dictionary ending in `page_extra` and its content
// stream numbered `content_number` (4 follows the others), with a correct cross-reference table:
// damage inside an object, where MuPDF's repair cannot help. With `unused`, the catalog names one
// more object, numbered after the content, holding that text: nothing reads it before the
// document is written.
std::string handwritten_pdf(const std::string& page_extra, int content_number = 4,
                            const std::string& unused = "") {
  const std::string content = "0 0 1 rg 0 0 100 100 re f\n";
  const std::string contents = std::to_string(content_number);
  const std::string extra = std::to_string(content_number + 1);
  std::vector<std::string> objects = {
      unused.empty() ? "<< /Type /Catalog /Pages 2 0 R >>"
                     : "<< /Type /Catalog /Pages 2 0 R /Extra " + extra + " 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + contents + " 0 R " +
          page_extra + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::vector<std::string> numbers = {"1", "2", "3", contents};
  if (!unused.empty()) {
    objects.push_back(unused);
    numbers.push_back(extra);
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    entries.push_back(entry);
    pdf += numbers[i] + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t table = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n" + entries[0] + entries[1] + entries[2] + contents +
         " " + std::to_string(objects.size() - 3) + "\n";
  for (std::size_t i = 3; i < entries.size(); ++i) {
    pdf += entries[i];
  }
  return pdf + "trailer\n<< /Size " +
         std::to_string(content_number + 1 + (unused.empty() ? 0 : 1)) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
}

std::string flipped(std::string bytes, const std::vector<double>& at) {
  for (double where : at) {
    bytes[std::size_t(where * double(bytes.size() - 1))] ^= 0x5a;
  }
  return bytes;
}

const std::vector<DamagedCase> kCases = {
    {"CountFive", page_count_of(5), Outcome::kStamped},
    {"CountHundredMillion", page_count_of(100000000), Outcome::kStamped},
    {"CountLargestInt", page_count_of(2147483647), Outcome::kStamped},
    {"CountNegative", page_count_of(-1), Outcome::kStamped},
    {"PageTreeCycle",
     [](mupdf::Context& ctx) {
       return one_page_pdf(ctx, [](test::PdfBuilder& pdf) {
         mupdf::guarded(pdf.ctx(), [&] {
           pdf_obj* kids = pdf_dict_get(pdf.ctx(), pdf.pages_root(), PDF_NAME(Kids));
           pdf_array_push_drop(
               pdf.ctx(), kids,
               pdf_new_indirect(pdf.ctx(), pdf.doc(), pdf_to_num(pdf.ctx(), pdf.pages_root()), 0));
         });
       });
     },
     Outcome::kStamped},
    {"KidThatIsNoDictionary",
     [](mupdf::Context& ctx) {
       return one_page_pdf(ctx, [](test::PdfBuilder& pdf) {
         mupdf::guarded(pdf.ctx(), [&] {
           pdf_array_push_int(pdf.ctx(), pdf_dict_get(pdf.ctx(), pdf.pages_root(), PDF_NAME(Kids)),
                              42);
         });
       });
     },
     Outcome::kStamped},
    {"NoPageTree",
     [](mupdf::Context& ctx) {
       return one_page_pdf(ctx, [](test::PdfBuilder& pdf) {
         mupdf::guarded(pdf.ctx(), [&] {
           pdf_dict_del(pdf.ctx(),
                        pdf_dict_get(pdf.ctx(), pdf_trailer(pdf.ctx(), pdf.doc()), PDF_NAME(Root)),
                        PDF_NAME(Pages));
         });
       });
     },
     Outcome::kRefused},
    {"EntryMetOnlyWhileWriting",
     [](mupdf::Context& ctx) {
       const std::string pdf = with_info_object(ctx);
       return misdirected_entry(pdf, object_number(pdf, "<<\\s*/Title"),
                                object_number(pdf, "<<\\s*/Type\\s*/Page\\b"));
     },
     Outcome::kStamped},
    {"EntryMetWhileStamping",
     [](mupdf::Context& ctx) {
       const std::string pdf = good_pdf(ctx);
       return misdirected_entry(pdf, object_number(pdf, "<<\\s*/Length"),
                                object_number(pdf, "<<\\s*/Type\\s*/Page\\b"));
     },
     Outcome::kStamped},
    {"TruncatedToHalf",
     [](mupdf::Context& ctx) {
       const std::string pdf = good_pdf(ctx);
       return pdf.substr(0, pdf.size() / 2);
     },
     Outcome::kEither},
    {"TruncatedToThreeQuarters",
     [](mupdf::Context& ctx) {
       const std::string pdf = good_pdf(ctx);
       return pdf.substr(0, pdf.size() * 3 / 4);
     },
     Outcome::kEither},
    {"FlippedBytes",
     [](mupdf::Context& ctx) {
       return flipped(good_pdf(ctx), {0.1, 0.5, 0.9});
     },
     Outcome::kEither},
    {"FlippedBytesInTheCrossReference",
     [](mupdf::Context& ctx) {
       return flipped(good_pdf(ctx), {0.93, 0.95, 0.97});
     },
     Outcome::kEither},
    // Made by qpdf ("--encrypt '' owner 256") over a page whose content stream is empty and
    // compressed: MuPDF copies that stream out empty under its old /Length.
    {"OwnerPasswordAndEmptyCompressedContent",
     [](mupdf::Context&) {
       return test::read_file(fs::path(VARDELLE_TEST_DATA) / "owner-password-empty-stream.pdf");
     },
     Outcome::kStamped},
    // MuPDF cannot load these pages; qpdf reads past the damage and a copy it repairs is stamped.
    {"InvalidKeyInPage", [](mupdf::Context&) { return handwritten_pdf("/Foo << 1 2 >>"); },
     Outcome::kStampedFromQpdf},
    {"KeyWithoutValueInPage", [](mupdf::Context&) { return handwritten_pdf("/X << /A 1 /B >>"); },
     Outcome::kStampedFromQpdf},
    // MuPDF meets these only while writing the document, and cannot write it.
    {"InvalidKeyMetOnlyWhileWriting",
     [](mupdf::Context&) { return handwritten_pdf("", 4, "<< 1 2 /B 3 >>"); },
     Outcome::kStampedFromQpdf},
    {"ArrayNotClosedMetOnlyWhileWriting",
     [](mupdf::Context&) { return handwritten_pdf("", 4, "<< /A [1 2 /B (x) /C 1 0 Rxx >>"); },
     Outcome::kStampedFromQpdf},
    // Made by qpdf ("--object-streams=generate"), then the start of its cross-reference
    // stream's data flipped: MuPDF repairs it on opening.
    {"BrokenCrossReferenceStream",
     [](mupdf::Context&) {
       return test::read_file(fs::path(VARDELLE_TEST_DATA) / "broken-xref-stream.pdf");
     },
     Outcome::kStamped},
    {"EmptyNameKeyInPage", [](mupdf::Context&) { return handwritten_pdf("/ 1"); },
     Outcome::kStamped},
    {"Empty", [](mupdf::Context&) { return std::string(); }, Outcome::kRefused},
    {"TextNamedPdf", [](mupdf::Context&) { return std::string("Meeting notes, not a PDF.\n"); },
     Outcome::kRefused},
    {"UserPassword",
     [](mupdf::Context& ctx) {
       pdf_write_options options = pdf_default_write_options;
       options.do_encrypt = PDF_ENCRYPT_AES_256;
       std::snprintf(options.upwd_utf8, sizeof options.upwd_utf8, "%s", "user");
       std::snprintf(options.opwd_utf8, sizeof options.opwd_utf8, "%s", "owner");
       return one_page_pdf(
           ctx, [](test::PdfBuilder&) {}, options);
     },
     Outcome::kRefused},
};

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, IsStampedAndCheckedOrRefusedWithoutOutput) {
  const DamagedCase& c = GetParam();
  mupdf::Context ctx;
  test::TempDir dir;
  const fs::path input = dir / "in.pdf";
  const fs::path output = dir / "out" / "stamped_in.pdf";
  test::write_file(input, c.make(ctx));
  StampSettings settings;
  settings.stamp_mode = "all_pages";
  const SealImage seal = std::make_shared<const Raster>(test::test_seal());
  BufferedLog log;

  StampReport report;
  try {
    report = stamp_document(ctx, input, output, settings, seal, log);
  } catch (const Error& e) {
    EXPECT_TRUE(c.outcome == Outcome::kRefused || c.outcome == Outcome::kEither) << e.what();
    EXPECT_FALSE(std::string(e.what()).empty());
    EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out")) << e.what();
    return;
  }
  EXPECT_NE(c.outcome, Outcome::kRefused);
  const std::vector<std::string> lines = log.lines();
  const bool from_qpdf = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("stamping a copy repaired by qpdf; check the output") != std::string::npos;
  });
  if (c.outcome != Outcome::kEither) {
    EXPECT_EQ(from_qpdf, c.outcome == Outcome::kStampedFromQpdf);
  }
  const bool said_damaged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[stamp_pdf] Damaged file");
  });
  EXPECT_EQ(report.repaired, said_damaged);
  // The written file was checked before it took its name; here it is read once more.
  mupdf::Document doc = open_document(ctx, output);
  EXPECT_FALSE(list_pages(ctx.get(), doc.get()).empty());
  if (c.outcome == Outcome::kStamped || c.outcome == Outcome::kStampedFromQpdf) {
    const test::Render page = test::render_page(ctx, output, 0);
    EXPECT_EQ(page.at(395 + 120, 642 + 20), test::kRed);
  }
}

INSTANTIATE_TEST_SUITE_P(Recipes, DamagedInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// A 450-byte file whose content stream is numbered 8,388,000 was written with an entry for every
// number below it, 168 MB. Such a file is numbered again from 1; a file with a few unused numbers
// keeps its numbering.
TEST(SparseNumbers, OnlyAFileOfMostlyUnusedNumbersIsNumberedAgain) {
  const struct {
    int content_number;
    bool renumbered;
  } cases[] = {{8388000, true}, {900, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_number);
    mupdf::Context ctx;
    test::TempDir dir;
    const fs::path input = dir / "in.pdf";
    const fs::path output = dir / "stamped_in.pdf";
    test::write_file(input, handwritten_pdf("", c.content_number));
    StampSettings settings;
    settings.stamp_mode = "all_pages";
    BufferedLog log;

    stamp_document(ctx, input, output, settings, std::make_shared<const Raster>(test::test_seal()),
                   log);

    EXPECT_LT(fs::file_size(output), 100u * 1024);
    mupdf::Document doc = open_document(ctx, output);
    int length = 0;
    mupdf::guarded(ctx.get(), [&] { length = pdf_xref_len(ctx.get(), doc.get()); });
    if (c.renumbered) {
      EXPECT_LT(length, 20);
    } else {
      EXPECT_GT(length, c.content_number);
    }
    const test::Render page = test::render_page(ctx, output, 0);
    EXPECT_EQ(page.at(395 + 120, 642 + 20), test::kRed);
    EXPECT_EQ(page.at(50, 842 - 50), test::kBlue);
  }
}

}  // namespace
}  // namespace vardelle
