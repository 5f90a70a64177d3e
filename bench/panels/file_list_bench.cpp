// Appending paths to the file list, half of them listed already, and scanning a folder of PDF
// files into natural order.
//
//   cmake --build build --target file_list_bench && build/bench/panels/file_list_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panels/pdf_files.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

fs::path listed_file(std::int64_t i) {
  return fs::path("/home/user/Documents/合同 2024") / ("contract " + std::to_string(i) + ".pdf");
}

// A list of n paths, and n more to add: every other one listed already, the rest new.
void BM_AppendToList(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<fs::path> list;
  std::vector<fs::path> more;
  for (std::int64_t i = 0; i < n; ++i) {
    list.push_back(listed_file(i));
    more.push_back(listed_file(i % 2 == 0 ? i : n + i));
  }
  for (auto _ : state) {
    std::vector<fs::path> merged = list;
    benchmark::DoNotOptimize(add_unique_files(merged, more));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AppendToList)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A folder of 10,000 empty PDF files, made once for every run of the benchmark.
struct PdfFolder {
  test::TempDir dir;
  PdfFolder() {
    for (int i = 0; i < 10000; ++i) {
      std::ofstream(dir / ("scan " + std::to_string(i) + ".pdf"));
    }
  }
};

const fs::path& folder_of_pdfs() {
  static const PdfFolder folder;
  return folder.dir.path();
}

void BM_ScanFolder(benchmark::State& state) {
  const fs::path& folder = folder_of_pdfs();
  for (auto _ : state) {
    const std::vector<fs::path> found = pdf_files_in(folder);
    if (found.size() != 10000) {
      state.SkipWithError("the folder does not hold 10,000 PDF files");
      break;
    }
  }
}
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vardelle
