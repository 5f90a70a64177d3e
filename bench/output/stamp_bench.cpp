// Stamping generated documents (1, 100 and 1000 pages) in the first-page, all-pages and seam modes,
// on every page centred on a word of the page's text,
// and five files of five scanned pages (a 300 dpi JPEG each) on every page,
// against plain MuPDF open+save of the same documents in the same run, and the check of the
// written file alone. After the benchmarks it prints each mode's time ratio to open+save, the
// output's growth and what the check costs.
//
//   cmake --build build --target stamp_bench && build/bench/output/stamp_bench

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "output/log_sink.h"
#include "output/output_check.h"
#include "output/stamp_document.h"
#include "rules/page_selection.h"
#include "scanned_pdf.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

constexpr int kPageCounts[] = {1, 100, 1000};
// "contract": the seam with the whole seal on the first and the last page, in one run;
// "keyword": all pages, the seal centred on a word of each page's text.
constexpr const char* kModes[] = {"first_page", "all_pages", "cross_page", "contract", "keyword"};

StampSettings settings_for(const std::string& mode) {
  StampSettings settings;
  settings.stamp_mode = mode == "contract" ? "cross_page" : mode == "keyword" ? "all_pages" : mode;
  if (mode == "contract") {
    settings.seam_whole_seal = "first_and_last";
  }
  if (mode == "keyword") {
    settings.placement = "keyword";
    settings.anchor_text = "Vardelle";
  }
  return settings;
}

// Scanned contracts: files of five pages, each page one 300 dpi A4 photo (2481 x 3508 JPEG).
constexpr int kPhotoFiles = 5;
constexpr int kPhotoPages = 5;

struct Fixture {
  test::TempDir dir;
  mupdf::Context ctx;
  SealImage seal = std::make_shared<const Raster>(test::test_seal());

  fs::path input(int pages) const { return dir / fmt::format("in{}.pdf", pages); }
  fs::path output(const std::string& what, int pages) const {
    return dir / fmt::format("{}{}.pdf", what, pages);
  }
  fs::path photos(int file) const { return dir / fmt::format("photos{}.pdf", file); }
  fs::path photos_output(const std::string& what, int file) const {
    return dir / fmt::format("{}_photos{}.pdf", what, file);
  }
};

Fixture& fixture() {
  static Fixture* const made = [] {
    auto* f = new Fixture;
    for (int pages : kPageCounts) {
      test::PdfBuilder pdf(f->ctx);
      for (int i = 0; i < pages; ++i) {
        pdf.add_page();
      }
      pdf.save(f->input(pages));
    }
    const std::vector<unsigned char> jpeg = bench::scanned_page_jpeg();
    for (int file = 0; file < kPhotoFiles; ++file) {
      bench::write_scanned_pdf(f->ctx, jpeg, f->photos(file), kPhotoPages);
    }
    return f;
  }();
  return *made;
}

void open_save(mupdf::Context& ctx, const fs::path& input, const fs::path& output) {
  const std::string in = input.string();
  const std::string out = output.string();
  mupdf::guarded(ctx.get(), [&] {
    pdf_document* doc = pdf_open_document(ctx.get(), in.c_str());
    fz_try(ctx.get()) {
      pdf_save_document(ctx.get(), doc, out.c_str(), &pdf_default_write_options);
    }
    fz_always(ctx.get()) {
      pdf_drop_document(ctx.get(), doc);
    }
    fz_catch(ctx.get()) {
      fz_rethrow(ctx.get());
    }
  });
}

// The same with the file read whole first, as document stamping reads it: the cost of the stamping
// itself, without the difference in reading.
void open_save_from_memory(mupdf::Context& ctx, const fs::path& input, const fs::path& output) {
  const std::string in = input.string();
  const std::string out = output.string();
  mupdf::guarded(ctx.get(), [&] {
    fz_buffer* bytes = fz_read_file(ctx.get(), in.c_str());
    fz_stream* stream = nullptr;
    pdf_document* doc = nullptr;
    fz_var(stream);
    fz_var(doc);
    fz_try(ctx.get()) {
      stream = fz_open_buffer(ctx.get(), bytes);
      doc = pdf_open_document_with_stream(ctx.get(), stream);
      pdf_save_document(ctx.get(), doc, out.c_str(), &pdf_default_write_options);
    }
    fz_always(ctx.get()) {
      pdf_drop_document(ctx.get(), doc);
      fz_drop_stream(ctx.get(), stream);
      fz_drop_buffer(ctx.get(), bytes);
    }
    fz_catch(ctx.get()) {
      fz_rethrow(ctx.get());
    }
  });
}

void open_save_pages(benchmark::State& state, int pages) {
  Fixture& f = fixture();
  for (auto _ : state) {
    open_save(f.ctx, f.input(pages), f.output("plain", pages));
  }
}

void open_save_from_memory_pages(benchmark::State& state, int pages) {
  Fixture& f = fixture();
  for (auto _ : state) {
    open_save_from_memory(f.ctx, f.input(pages), f.output("memory", pages));
  }
}

void stamp_pages(benchmark::State& state, const char* mode, int pages) {
  Fixture& f = fixture();
  const StampSettings settings = settings_for(mode);
  DiscardLog log;
  for (auto _ : state) {
    stamp_document(f.ctx, f.input(pages), f.output(mode, pages), settings, f.seal, log);
  }
}

// The photo files, opened and saved by plain MuPDF, then stamped on every page.
void open_save_photos(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (int file = 0; file < kPhotoFiles; ++file) {
      open_save(f.ctx, f.photos(file), f.photos_output("plain", file));
    }
  }
}

void stamp_photos(benchmark::State& state) {
  Fixture& f = fixture();
  StampSettings settings;
  settings.stamp_mode = "all_pages";
  DiscardLog log;
  for (auto _ : state) {
    // One run over the five files, which prepares the seal once for all, as a batch run does.
    SealCache cache;
    for (int file = 0; file < kPhotoFiles; ++file) {
      stamp_document(f.ctx, f.photos(file), f.photos_output("stamped", file), settings, f.seal, log,
                     &cache);
    }
  }
}

// The check every written file passes before it takes its name, alone, on a stamped output: what
// the check costs of the stamping time.
void check_pages(benchmark::State& state, const char* mode, int pages) {
  Fixture& f = fixture();
  StampSettings settings;
  settings.stamp_mode = mode;
  DiscardLog log;
  const fs::path output = f.output(std::string("checked_") + mode, pages);
  stamp_document(f.ctx, f.input(pages), output, settings, f.seal, log);
  OutputPromise promise;
  promise.pages = pages;
  promise.rotations.assign(std::size_t(pages), 0);
  const int stamped = settings.stamp_mode == StampMode::ALL_PAGES ? pages : 1;
  for (int i = 0; i < stamped; ++i) {
    promise.stamped.push_back({i, "VdSeal", f.seal->width, f.seal->height});
  }
  for (auto _ : state) {
    check_output(f.ctx, output, promise);
  }
}

// Keeps the median of every benchmark for the closing table.
class Collector final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> medians;
};

void print_summary(const Collector& collector) {
  Fixture& f = fixture();
  fmt::print("\n{:>6} {:>11} {:>11} {:>16} {:>7} {:>8} {:>13} {:>12} {:>13} {:>11}\n", "pages",
             "mode", "stamp (ms)", "open+save (ms)", "ratio", "target", "in-mem (ms)",
             "ratio (mem)", "growth (B)", "check (ms)");
  for (int pages : kPageCounts) {
    const auto plain = collector.medians.find(fmt::format("BM_OpenSave/{}", pages));
    const auto memory = collector.medians.find(fmt::format("BM_OpenSaveFromMemory/{}", pages));
    if (plain == collector.medians.end() || memory == collector.medians.end()) {
      continue;
    }
    open_save(f.ctx, f.input(pages), f.output("plain", pages));
    const auto plain_size = std::int64_t(fs::file_size(f.output("plain", pages)));
    for (const char* mode : kModes) {
      const auto stamped = collector.medians.find(fmt::format("BM_Stamp/{}/{}", mode, pages));
      if (stamped == collector.medians.end()) {
        continue;
      }
      DiscardLog log;
      stamp_document(f.ctx, f.input(pages), f.output(mode, pages), settings_for(mode), f.seal, log);
      const auto growth = std::int64_t(fs::file_size(f.output(mode, pages))) - plain_size;
      const auto checked = collector.medians.find(fmt::format("BM_Check/{}/{}", mode, pages));
      const std::string check = checked == collector.medians.end()
                                    ? std::string("-")
                                    : fmt::format("{:.2f}", checked->second);
      fmt::print(
          "{:>6} {:>11} {:>11.2f} {:>16.2f} {:>7.2f} {:>8} {:>13.2f} {:>12.2f} {:>13} {:>11}\n",
          pages, mode, stamped->second, plain->second, stamped->second / plain->second,
          pages != 1000                    ? "-"
          : std::string(mode) == "keyword" ? "<= 2.5"
                                           : "<= 1.2",
          memory->second, stamped->second / memory->second, growth, check);
    }
  }
  const auto plain = collector.medians.find("BM_OpenSave/photos");
  const auto stamped = collector.medians.find("BM_Stamp/all_pages/photos");
  if (plain != collector.medians.end() && stamped != collector.medians.end()) {
    fmt::print(
        "{} files of {} photo pages, all pages: stamp {:.2f} ms, open+save {:.2f} ms, "
        "ratio {:.2f} (target <= 1.2)\n",
        kPhotoFiles, kPhotoPages, stamped->second, plain->second, stamped->second / plain->second);
  }
  fmt::print(
      "growth: output size minus the plain open+save output (one seal image and soft "
      "mask, plus the content streams and arrays of the stamped pages); check: the check of the\n"
      "written file alone, part of the stamping time\n");
}

}  // namespace
}  // namespace vardelle

int main(int argc, char** argv) {
  using namespace vardelle;
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  for (int pages : kPageCounts) {
    configure(benchmark::RegisterBenchmark(
        fmt::format("BM_OpenSave/{}", pages).c_str(),
        [pages](benchmark::State& state) { open_save_pages(state, pages); }));
    configure(benchmark::RegisterBenchmark(
        fmt::format("BM_OpenSaveFromMemory/{}", pages).c_str(),
        [pages](benchmark::State& state) { open_save_from_memory_pages(state, pages); }));
    for (const char* mode : kModes) {
      configure(benchmark::RegisterBenchmark(
          fmt::format("BM_Stamp/{}/{}", mode, pages).c_str(),
          [mode, pages](benchmark::State& state) { stamp_pages(state, mode, pages); }));
    }
    for (const char* mode : {"first_page", "all_pages"}) {
      configure(benchmark::RegisterBenchmark(
          fmt::format("BM_Check/{}/{}", mode, pages).c_str(),
          [mode, pages](benchmark::State& state) { check_pages(state, mode, pages); }));
    }
  }
  configure(benchmark::RegisterBenchmark("BM_OpenSave/photos", open_save_photos));
  configure(benchmark::RegisterBenchmark("BM_Stamp/all_pages/photos", stamp_photos));
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("note", "medians of 5 repetitions, real time");
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_summary(collector);
  benchmark::Shutdown();
  return 0;
}
