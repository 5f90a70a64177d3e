#pragma once

// What the window's benchmarks share: effects that show nothing and answer the folder chooser
// with a folder set beforehand, and a main on the offscreen platform.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/ui/effects.h"

namespace vardelle::bench {

class QuietEffects final : public Effects {
 public:
  void show_info(const QString&, const QString&) override {}
  void show_warning(const QString&, const QString&) override {}
  void show_error(const QString&, const QString&) override {}
  bool ask_question(const QString&, const QString&) override { return true; }
  QStringList choose_files(const QString&, const QString&) override { return {}; }
  QString choose_file(const QString&, const QString&) override { return {}; }
  QString choose_folder(const QString&, const QString&) override { return folder; }
  std::optional<QString> ask_password(const QString&, const QString&) override { return {}; }
  QString choose_save_file(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<CleanChoice> ask_background_removal(const Raster&,
                                                    const BackgroundRemoval&) override {
    return std::nullopt;
  }
  void open_path(const QString&) override {}
  void open_url(const QString&) override {}

  QString folder;
};

// Runs the registered benchmarks in a QApplication on the offscreen platform with a full HD
// screen, with no user configuration file (the window starts from the defaults).
inline int run_offscreen(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VARDELLE_BENCH_SCREEN);
  qputenv("HOME", QByteArray::fromStdString(std::filesystem::temp_directory_path().string()));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vardelle::bench
