// The preview's drawings as a user pays for them, through the real render_page in a pane of
// about 900 x 800 pixels, on an A4 page of text with a picture (a stamped seal): a slider step at
// fit zoom and at the manual zoom 5.0, and a page turn at fit zoom, each until the picture shows
// (the pages are drawn on the preview's own thread). And the longest the window's event loop
// waits while a slider is dragged over a huge seal or over a slow page.
//
//   cmake --build build --target preview_bench && build/bench/window/preview_bench

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QSplitter>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/ui/vardelle.h"
#include "offscreen_window.h"
#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "panels/ui/scale.h"
#include "panels/ui/stamp_settings_section.h"
#include "preview/ui/preview_pane.h"
#include "support/pdf_test_support.h"
#include "support/processor_wait.h"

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

// Lets the event loop run until the preview shows the drawing it asked for last.
void until_drawn(Vardelle& vardelle) {
  while (vardelle.is_drawing()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// A square red seal of `side` pixels, its left half opaque and its right half transparent.
std::shared_ptr<const Raster> half_opaque_seal(int side) {
  Raster seal(side, side);
  for (std::size_t i = 0; i < seal.rgba.size(); i += 4) {
    seal.rgba[i] = 200;
    seal.rgba[i + 3] = int((i / 4) % side) < side / 2 ? 255 : 0;
  }
  return std::make_shared<const Raster>(std::move(seal));
}

std::unique_ptr<Window> previewing(const fs::path& file, double manual_zoom) {
  auto window = std::make_unique<Window>();
  window->root.resize(1400, 950);
  window->root.show();
  const int column = window->vardelle.paned_window->sizes().at(0);
  window->vardelle.paned_window->setSizes({column, 940});
  QApplication::processEvents();
  window->vardelle.preview_zoom = manual_zoom;
  window->vardelle.load_pdf_preview(file);
  until_drawn(window->vardelle);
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
    size->set_position(position);  // writes the field and asks for the page again
    until_drawn(window->vardelle);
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
  window->vardelle.inputs->set_seal(half_opaque_seal(3000));
  Scale* scale = window->vardelle.stamp_section->*slider;
  double position = 150;
  for (auto _ : state) {
    position = position >= 200 ? 150 : position + 1;
    scale->set_position(position);
    until_drawn(window->vardelle);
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
    until_drawn(window->vardelle);
  }
}

// The longest the event loop went without turning while a slider was dragged: one step every
// 16 ms (a pointer's moves), 20 steps, then `finish` and until the preview shows what it asked
// for last. A timer ticks every millisecond; longest_gap_ms is the largest gap between two ticks,
// longest_own_gap_ms the same less the time the UI thread waited for a processor (on a machine
// busy with other work).
void longest_gap_while_dragging(benchmark::State& state, Window& window, Scale* slider,
                                const std::function<void()>& finish) {
  double longest = 0;
  double longest_own = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer since_tick;
    double waited_at_tick = test::waited_for_processor_ms();
    int steps = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const double gap = double(since_tick.nsecsElapsed()) / 1e6;
      const double waited = test::waited_for_processor_ms();
      longest = std::max(longest, gap);
      longest_own = std::max(longest_own, gap - (waited - waited_at_tick));
      since_tick.restart();
      waited_at_tick = waited;
      if (steps > 20 && !window.vardelle.is_drawing()) {
        loop.quit();
      }
    });
    QTimer drag;
    QObject::connect(&drag, &QTimer::timeout, [&] {
      if (++steps > 20) {
        drag.stop();
        finish();
        return;
      }
      slider->set_position(slider->position() >= 200 ? 150 : slider->position() + 1);
    });
    since_tick.start();
    ticks.start(1);
    drag.start(16);
    loop.exec();
  }
  state.counters["longest_gap_ms"] = longest;
  state.counters["longest_own_gap_ms"] = longest_own;
}

// An 8000 x 8000 seal, dragging its size: the seal is prepared again at every step.
void BM_EventLoopGapSizeDragHugeSeal(benchmark::State& state) {
  test::TempDir dir;
  const auto window = previewing(document(dir), 1.0);
  window->vardelle.inputs->set_seal(half_opaque_seal(8000));
  longest_gap_while_dragging(state, *window, window->vardelle.stamp_section->size_scale, [] {});
}

// A page MuPDF takes about a second to draw, dragging an offset; the list cleared at the end.
void BM_EventLoopGapOffsetDragSlowPage(benchmark::State& state) {
  test::TempDir dir;
  const fs::path slow = dir / "slow.pdf";
  {
    mupdf::Context ctx;
    test::PdfBuilder pdf(ctx);
    pdf.add_page(test::kA4, test::slow_content(test::kA4, 2000));
    pdf.save(slow);
  }
  const auto window = previewing(slow, 1.0);
  Vardelle& vardelle = window->vardelle;
  longest_gap_while_dragging(state, *window, vardelle.stamp_section->x_offset_scale,
                             [&vardelle] { vardelle.clear_files(); });
}

BENCHMARK(BM_EventLoopGapSizeDragHugeSeal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EventLoopGapOffsetDragSlowPage)->Unit(benchmark::kMillisecond)->Iterations(1);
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
