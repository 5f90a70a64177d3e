// The preview's drawings as a user pays for them, through the real render_page in a pane of
// about 900 x 800 pixels, on an A4 page of text with a picture (a stamped seal): a slider step at
// fit zoom and at the manual zoom 5.0, and a page turn at fit zoom.
//
//   cmake --build build --target preview_bench && build/bench/window/preview_bench

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <memory>

#include "app/ui/vardelle.h"
#include "offscreen_window.h"
#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "panels/ui/scale.h"
#include "panels/ui/stamp_settings_section.h"
#include "preview/ui/preview_pane.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Ten pages of text, each with the test seal stamped on it as a picture.
fs::path document(const test::TempDir& dir) {
  const fs::path plain = dir / "plain.pdf";
  const fs::path stamped = dir / "stamped.pdf";
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    std::string text = "BT /F1 11 Tf 14 TL 72 770 Td\n";
    for (int line = 0; line < 45; ++line) {
      text += fmt::format("(Line {}: the parties agree to the terms set out in this document.) '\n",
                          line + 1);
    }
    for (int page = 0; page < 10; ++page) {
      pdf.add_page(test::kA4, text + "ET\n");
    }
    pdf.save(plain);
  }
  StampSettings settings;
  settings.stamp_mode = "all_pages";
  settings.stamp_x_offset = -200;
  DiscardLog log;
  stamp_document(ctx, plain, stamped, settings, std::make_shared<const Raster>(test::test_seal()),
                 log);
  return stamped;
}

struct Window {
  QMainWindow root;
  bench::QuietEffects effects;
  Vardelle vardelle{root, effects};
};

std::unique_ptr<Window> previewing(const fs::path& file, double manual_zoom) {
  auto window = std::make_unique<Window>();
  window->root.resize(1400, 950);
  window->root.show();
  const int column = window->vardelle.paned_window->sizes().at(0);
  window->vardelle.paned_window->setSizes({column, 940});
  QApplication::processEvents();
  window->vardelle.preview_zoom = manual_zoom;
  window->vardelle.load_pdf_preview(file);
  const QSize canvas = window->vardelle.right_panel->canvas_size();
  fmt::print(stderr, "canvas {} x {}, effective zoom {:.3f}\n", canvas.width(), canvas.height(),
             window->vardelle.shown_zoom);
  return window;
}

void slider_steps(benchmark::State& state, double manual_zoom) {
  test::TempDir dir;
  const auto window = previewing(document(dir), manual_zoom);
  Scale* size = window->vardelle.stamp_section->size_scale;
  double position = 150;
  for (auto _ : state) {
    position = position >= 200 ? 150 : position + 1;
    size->set_position(position);  // writes the field and redraws the page
  }
}

void BM_SliderStepAtFit(benchmark::State& state) {
  slider_steps(state, 1.0);
}

// A seal image of 3000 x 3000 pixels, a scan at print resolution: the size slider prepares it
// again at every step, an offset slider does not.
void large_seal_steps(benchmark::State& state, Scale* StampSettingsSection::*slider) {
  test::TempDir dir;
  const auto window = previewing(document(dir), 1.0);
  Raster large(3000, 3000);
  for (std::size_t i = 0; i < large.rgba.size(); i += 4) {
    large.rgba[i] = 200;
    large.rgba[i + 3] = (i / 4) % 3000 < 1500 ? 255 : 0;
  }
  window->vardelle.inputs->set_seal(std::make_shared<const Raster>(std::move(large)));
  Scale* scale = window->vardelle.stamp_section->*slider;
  double position = 150;
  for (auto _ : state) {
    position = position >= 200 ? 150 : position + 1;
    scale->set_position(position);
  }
}

void BM_SizeStepAtFitLargeSeal(benchmark::State& state) {
  large_seal_steps(state, &StampSettingsSection::size_scale);
}

void BM_OffsetStepAtFitLargeSeal(benchmark::State& state) {
  large_seal_steps(state, &StampSettingsSection::x_offset_scale);
}

void BM_SliderStepAtZoom5(benchmark::State& state) {
  slider_steps(state, 5.0);
}

void BM_PageTurnAtFit(benchmark::State& state) {
  test::TempDir dir;
  const auto window = previewing(document(dir), 1.0);
  for (auto _ : state) {
    if (window->vardelle.current_page_index == window->vardelle.total_pages - 1) {
      window->vardelle.current_page_index = 0;
      window->vardelle.render_page(0);
    } else {
      window->vardelle.next_page();
    }
  }
}

BENCHMARK(BM_SliderStepAtFit)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SizeStepAtFitLargeSeal)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OffsetStepAtFitLargeSeal)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SliderStepAtZoom5)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PageTurnAtFit)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace
}  // namespace vardelle

int main(int argc, char** argv) {
  return vardelle::bench::run_offscreen(argc, argv);
}
