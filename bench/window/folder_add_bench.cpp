// Adding a folder of 10,000 PDF files to a window whose list holds 10,000 already: the whole
// add as the user waits for it (folder scan, de-duplication, the run's list and the list box's
// rows), on the offscreen platform.
//
//   cmake --build build --target folder_add_bench && build/bench/window/folder_add_bench

#include <QApplication>
#include <QMainWindow>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

// Answers the folder chooser with one folder and lets every box pass unseen.
class FolderChooser final : public Effects {
 public:
  void show_info(const QString&, const QString&) override {}
  void show_warning(const QString&, const QString&) override {}
  void show_error(const QString&, const QString&) override {}
  QStringList choose_files(const QString&, const QString&) override { return {}; }
  QString choose_file(const QString&, const QString&) override { return {}; }
  QString choose_folder(const QString&, const QString&) override { return folder; }
  void open_path(const QString&) override {}
  void open_url(const QString&) override {}

  QString folder;
};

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
  FolderChooser effects;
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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // No user configuration file: the window starts from the defaults.
  qputenv("HOME", QByteArray::fromStdString(std::filesystem::temp_directory_path().string()));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
