#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "rules/background_removal.h"
#include "rules/page_selection.h"
#include "rules/placement.h"
#include "rules/png_codec.h"

namespace vardelle {
namespace {

// A red ring with a filled centre on a clear background, soft at its edges, like a scanned
// seal.
Raster synthetic_seal(int side) {
  Raster seal(side, side);
  double c = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / c;
      double ring = std::max(0.0, 1.0 - std::abs(r - 0.85) * 20);
      double centre = r < 0.3 ? 1.0 : 0.0;
      std::uint8_t* p = seal.pixel(x, y);
      p[0] = 210;
      p[1] = 25;
      p[2] = 35;
      p[3] = static_cast<std::uint8_t>(255 * std::min(1.0, ring + centre));
    }
  }
  return seal;
}

// Arguments: source side, prepared side, angle in degrees.
void BM_PrepareStamp(benchmark::State& state) {
  const Raster seal = synthetic_seal(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(prepare_stamp(seal, static_cast<int>(state.range(1)),
                                           static_cast<double>(state.range(2)), 0.8));
  }
}
BENCHMARK(BM_PrepareStamp)
    ->ArgNames({"source", "side", "angle"})
    ->ArgsProduct({{200, 3000}, {150, 500}, {0, 30}})
    ->Unit(benchmark::kMillisecond);

// A photo of the seal pressed on paper: the seal's ink multiplied onto off-white paper lit
// unevenly, width x height.
Raster seal_photo(int width, int height) {
  const Raster seal = synthetic_seal(std::min(width, height));
  Raster photo(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double light = 1.0 - 0.12 * x / width - 0.08 * y / height;
      const double paper[3] = {242 * light, 236 * light, 220 * light};
      const bool on_seal = x < seal.width && y < seal.height;
      const std::uint8_t* ink = on_seal ? seal.pixel(x, y) : nullptr;
      const double cover = ink != nullptr ? ink[3] / 255.0 : 0.0;
      std::uint8_t* p = photo.pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const double tint = ink != nullptr ? ink[c] / 255.0 : 1.0;
        p[c] = static_cast<std::uint8_t>(paper[c] * (1 - cover + cover * tint));
      }
      p[3] = 255;
    }
  }
  return photo;
}

// A 12-megapixel photo cleaned at full size, as 去除背景 applies it once.
void BM_RemoveBackground(benchmark::State& state) {
  const Raster photo = seal_photo(4000, 3000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(remove_background(photo));
  }
}
BENCHMARK(BM_RemoveBackground)->Unit(benchmark::kMillisecond);

// The small copy of that photo that 去除背景 shows, made once when the photo is chosen.
void BM_RemovalPreviewCopy(benchmark::State& state) {
  const Raster photo = seal_photo(4000, 3000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(removal_preview(photo));
  }
}
BENCHMARK(BM_RemovalPreviewCopy)->Unit(benchmark::kMillisecond);

// One step of the tolerance slider: the small copy cleaned again.
void BM_RemoveBackgroundFromPreviewCopy(benchmark::State& state) {
  const Raster copy = removal_preview(seal_photo(4000, 3000));
  for (auto _ : state) {
    benchmark::DoNotOptimize(remove_background(copy));
  }
}
BENCHMARK(BM_RemoveBackgroundFromPreviewCopy)->Unit(benchmark::kMillisecond);

// Argument: prepared side. The seal is PNG-encoded once per stamped document.
void BM_EncodePng(benchmark::State& state) {
  const Raster stamp = prepare_stamp(synthetic_seal(600), static_cast<int>(state.range(0)), 30, 1);
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    png_bytes = encode_png(stamp).size();
    benchmark::DoNotOptimize(png_bytes);
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
}
BENCHMARK(BM_EncodePng)->Arg(500)->Arg(2500)->Unit(benchmark::kMillisecond);

// Argument: number of pieces, alternating single pages and ranges, some far beyond the pages.
void BM_ParseCustomPages(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); ++i) {
    text += i % 2 ? std::to_string(i % 500 + 1) : std::to_string(i % 300 + 1) + "-1000000000";
    text += " , ";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_custom_pages(text, 500));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCustomPages)->Arg(10)->Arg(1000)->Arg(100000);

// A long text of numbers with hundreds of digits: the cost follows the text, not the values.
void BM_ParseCustomPagesLongNumbers(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += std::string(state.range(0), '9') + "-" + std::string(state.range(0), '9') + ",";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_custom_pages(text, 500));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseCustomPagesLongNumbers)->Arg(20)->Arg(1000);

}  // namespace
}  // namespace vardelle
