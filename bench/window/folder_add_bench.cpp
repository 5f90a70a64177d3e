// Adding a folder of 10,000 PDF files to a window whose list holds 10,000 already: the whole
// add as the user waits for it (folder scan, de-duplication, the run's list and the list box's
// rows), on the offscreen platform.
//
//   cmake --build build --target folder_add_bench && build/bench/window/folder_add_bench

#include <QMainWindow>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "app/ui/vardelle.h"
#include "offscreen_window.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

void make_folder(const fs::path& folder, const char* prefix) {
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(folder / fmt::format("{} {}.pdf", prefix, i));
  }
}

void BM_AddFolderToAFullList(benchmark::State& state) {
  test::TempDir dir;
  make_folder(dir / "listed", "contract");
  make_folder(dir / "added", "invoice");
  QMainWindow root;
  bench::QuietEffects effects;
  Vardelle window(root, effects);
  for (auto _ : state) {
    state.PauseTiming();
    window.clear_files();
    window.add_dropped_paths({dir / "listed"});
    effects.folder = QString::fromStdString((dir / "added").string());
    state.ResumeTiming();
    window.add_folder();
  }
  state.counters["rows"] = double(window.inputs->file_count());
}

BENCHMARK(BM_AddFolderToAFullList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vardelle

int main(int argc, char** argv) {
  return vardelle::bench::run_offscreen(argc, argv);
}
