// Signing's cost per file: the seam with the whole seal on the last page, on generated
// documents of 1, 10 and 100 pages, unsigned and signed (RSA-2048, a chain of three
// certificates) in the same run. After the benchmarks it prints what signing adds to each.
// Target: at most 30 ms a file.
//
//   cmake --build build --target sign_bench && build/bench/output/sign_bench

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "support/pdf_test_support.h"
#include "support/test_certificates.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

constexpr int kPageCounts[] = {1, 10, 100};

struct Fixture {
  test::TempDir dir;
  mupdf::Context ctx;
  SealImage seal = std::make_shared<const Raster>(test::test_seal());
  std::optional<SigningIdentity> signer;
  std::map<std::pair<int, bool>, double> seconds;  // by page count and signed, per file

  fs::path input(int pages) const { return dir / fmt::format("in{}.pdf", pages); }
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
    test::TestCa::get().write_pkcs12(f->dir / "signer.pfx", "bench");
    f->signer = SigningIdentity::load(f->dir / "signer.pfx", "bench", std::time(nullptr));
    return f;
  }();
  return *made;
}

void stamp(benchmark::State& state, bool signing) {
  Fixture& f = fixture();
  const int pages = int(state.range(0));
  StampSettings settings;
  settings.stamp_mode = "cross_page";
  settings.seam_whole_seal = "last_page";
  for (auto _ : state) {
    BufferedLog log;
    stamp_document(f.ctx, f.input(pages), f.dir / "out.pdf", settings, f.seal, log, nullptr,
                   signing ? &*f.signer : nullptr);
  }
}

void Unsigned(benchmark::State& state) {
  stamp(state, false);
}
void Signed(benchmark::State& state) {
  stamp(state, true);
}

BENCHMARK(Unsigned)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Signed)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Keeps each run's mean time per file for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const int pages = std::stoi(run.run_name.args);
      fixture().seconds[{pages, name == "Signed"}] = run.GetAdjustedRealTime() / 1e3;
    }
  }
};

}  // namespace
}  // namespace vardelle

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vardelle::Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  for (const int pages : vardelle::kPageCounts) {
    const auto& seconds = vardelle::fixture().seconds;
    const auto plain = seconds.find({pages, false});
    const auto signed_ = seconds.find({pages, true});
    if (plain != seconds.end() && signed_ != seconds.end()) {
      fmt::print("{} pages: unsigned {:.1f} ms, signed {:.1f} ms, signing adds {:.1f} ms\n", pages,
                 plain->second * 1e3, signed_->second * 1e3,
                 (signed_->second - plain->second) * 1e3);
    }
  }
  benchmark::Shutdown();
}
