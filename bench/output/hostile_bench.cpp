// Stamping files made to cost without end: pages sharing one content stream that decodes to
// 300 MB of white space or of one comment, and content under a DCT filter that claims an image of
// 65500 x 65500. Each stamps all its pages once; the time and the program's peak memory are
// printed. Target: each under 5 s and 300 MB.
//
//   cmake --build build --target hostile_bench && build/bench/output/hostile_bench

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "pdf/deflate.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// A PDF of `pages` pages written by hand, every page's content the one stream `stream` (its
// dictionary entries, then its stored bytes).
std::string shared_content_pdf(int pages, const std::string& entries, const std::string& stream) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      fmt::format("<< /Length {} {} >>\nstream\n", stream.size(), entries) + stream +
          "\nendstream"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += fmt::format("{} 0 R ", 4 + i);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t table = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (const std::size_t offset : offsets) {
    pdf += fmt::format("{:010} 00000 n \n", offset);
  }
  return pdf + fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                           objects.size() + 1, table);
}

std::string deflated(const std::string& text) {
  const std::vector<std::uint8_t> bytes =
      Deflater().deflate({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return {bytes.begin(), bytes.end()};
}

// A baseline JPEG header for a grey image of 65500 x 65500 with one-code Huffman tables, and a
// few bytes of scan: a decoder makes rows of grey until it is stopped.
std::string huge_jpeg() {
  const auto segment = [](int marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + payload;
  };
  const std::string one_code = std::string(1, '\x01') + std::string(15, '\0') + '\0';
  return std::string("\xFF\xD8", 2) +
         segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
         segment(0xC0, std::string("\x08\xFF\xDC\xFF\xDC\x01\x01\x11\x00", 9)) +
         segment(0xC4, std::string(1, '\0') + one_code) +
         segment(0xC4, std::string(1, '\x10') + one_code) +
         segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + std::string(1000, '\0') +
         std::string("\xFF\xD9", 2);
}

// The program's peak resident memory since the last reset_peak, in MB (Linux).
long peak_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stol(line.substr(6)) / 1024;
    }
  }
  return -1;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace
}  // namespace vardelle

int main() {
  using namespace vardelle;
  const std::string lead = test::page_content(test::kA4);
  struct Shape {
    const char* name;
    std::string pdf;
  };
  test::TempDir dir;
  std::vector<std::pair<const char*, fs::path>> shapes = {
      {"50 pages sharing 300 MB of white space", dir / "white.pdf"},
      {"200 pages sharing a 300 MB comment", dir / "comment.pdf"},
      {"4 pages of content claiming a 65500 x 65500 JPEG", dir / "jpeg.pdf"},
  };
  test::write_file(shapes[0].second,
                   shared_content_pdf(50, "/Filter /FlateDecode",
                                      deflated(lead + std::string(std::size_t{300} << 20, ' '))));
  test::write_file(
      shapes[1].second,
      shared_content_pdf(200, "/Filter /FlateDecode",
                         deflated(lead + "%" + std::string(std::size_t{300} << 20, 'x') + "\n")));
  test::write_file(shapes[2].second, shared_content_pdf(4, "/Filter /DCTDecode", huge_jpeg()));

  mupdf::Context ctx;
  const SealImage seal = std::make_shared<const Raster>(test::test_seal());
  StampSettings settings;
  settings.stamp_mode = "all_pages";
  for (const auto& [name, input] : shapes) {
    reset_peak();
    DiscardLog log;
    const auto start = std::chrono::steady_clock::now();
    const StampReport report = stamp_document(ctx, input, dir / "out.pdf", settings, seal, log);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    fmt::print("{}: {:.2f} s, peak memory {} MB, {} pages left without the seal\n", name,
               took.count(), peak_megabytes(), report.missed_pages.size());
  }
  return 0;
}
