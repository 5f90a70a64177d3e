// The seal prepared for print: at high quality finer than one pixel per point and turned with
// smooth edges, landing where the standard seal lands, in the output and in the preview alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "preview/overlay.h"
#include "preview/preview_document.h"
#include "rules/placement.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

constexpr float kPrintZoom = 600.0f / 72;

Raster solid(int side, test::Rgb colour) {
  Raster image(side, side);
  for (int i = 0; i < side * side; ++i) {
    image.rgba[std::size_t(i) * 4] = colour.r;
    image.rgba[std::size_t(i) * 4 + 1] = colour.g;
    image.rgba[std::size_t(i) * 4 + 2] = colour.b;
    image.rgba[std::size_t(i) * 4 + 3] = 255;
  }
  return image;
}

// Stamps a one-page document of `page` with `seal` at `quality` into dir/out.pdf.
void stamp(const test::TempDir& dir, fz_rect page, const Raster& seal, StampSettings settings,
           std::string_view quality) {
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page(page, "");
    pdf.add_page(page, "");
    pdf.save(dir / "in.pdf");
  }
  settings.print_quality = quality;
  BufferedLog log;
  stamp_document(ctx, dir / "in.pdf", dir / "out.pdf", settings,
                 std::make_shared<const Raster>(seal), log);
}

TEST(PrintQuality, TheSealIsEmbeddedAtThreeHundredPixelsAnInchAtMostTheSourcesOwn) {
  const struct {
    std::string_view quality;
    int source;
    int embedded;
  } cases[] = {
      {PrintQuality::STANDARD, 2000, 150},
      {PrintQuality::HIGH, 2000, 625},
      {PrintQuality::HIGH, 400, 400},
      {PrintQuality::HIGH, 100, 150},  // never coarser than standard
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quality) + " from " + std::to_string(c.source));
    test::TempDir dir;
    stamp(dir, test::kA4, solid(c.source, test::kRed), {}, c.quality);
    mupdf::Context ctx;
    const test::PdfFacts facts = test::read_facts(ctx, dir / "out.pdf");
    ASSERT_FALSE(facts.image_widths.empty());
    for (const int width : facts.image_widths) {
      EXPECT_EQ(width, c.embedded);
    }
  }
}

// The subpixel row where white turns red in column x, over rows [top, top + span): the white
// part of the window, counted in fractions of a pixel.
double edge_row(const test::Render& render, int x, int top, int span) {
  double white = 0;
  for (int y = top; y < top + span; ++y) {
    white += render.at(x, y).g / 255.0;
  }
  return top + white;
}

// How far the upper right edge of a turned red square, rendered at print resolution, strays
// from a straight line: the root mean square of the distances, in pixels.
double edge_roughness(const test::Render& render) {
  std::vector<int> first_red(std::size_t(render.width), -1);
  int top_x = -1;
  int right_x = -1;
  for (int x = 0; x < render.width; ++x) {
    for (int y = 0; y < render.height; ++y) {
      if (render.at(x, y).g < 128) {
        first_red[std::size_t(x)] = y;
        if (top_x < 0 || y < first_red[std::size_t(top_x)]) {
          top_x = x;
        }
        right_x = x;
        break;
      }
    }
  }
  // The middle of the edge from the top corner to the right corner, clear of both.
  const int from = top_x + (right_x - top_x) / 5;
  const int to = right_x - (right_x - top_x) / 5;
  std::vector<double> xs, ys;
  for (int x = from; x < to; ++x) {
    xs.push_back(x);
    ys.push_back(edge_row(render, x, first_red[std::size_t(x)] - 16, 32));
  }
  const double n = double(xs.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sx += xs[i];
    sy += ys[i];
    sxx += xs[i] * xs[i];
    sxy += xs[i] * ys[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  double squares = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double off = ys[i] - (offset + slope * xs[i]);
    squares += off * off;
  }
  return std::sqrt(squares / n);
}

TEST(PrintQuality, ATurnedSealPrintsWithoutStairSteps) {
  StampSettings settings;
  settings.stamp_rotation = 30;
  double roughness[2];
  for (const bool high : {false, true}) {
    test::TempDir dir;
    stamp(dir, {0, 0, 300, 300}, solid(1000, test::kRed), settings,
          high ? PrintQuality::HIGH : PrintQuality::STANDARD);
    mupdf::Context ctx;
    roughness[high] = edge_roughness(test::render_page(ctx, dir / "out.pdf", 0, kPrintZoom));
  }
  RecordProperty("standard_roughness_px", std::to_string(roughness[0]));
  RecordProperty("high_roughness_px", std::to_string(roughness[1]));
  // Standard quality steps by a point, 8.3 pixels at 600 dpi.
  EXPECT_GT(roughness[0], 1.5);
  EXPECT_LT(roughness[1], 0.35);
}

// The box holding every pixel that is not white, at zoom 1.
fz_irect ink_box(const test::Render& render) {
  fz_irect box{render.width, render.height, 0, 0};
  for (int y = 0; y < render.height; ++y) {
    for (int x = 0; x < render.width; ++x) {
      const test::Rgb p = render.at(x, y);
      if (p.r < 250 || p.g < 250 || p.b < 250) {
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
               std::max(box.y1, y + 1)};
      }
    }
  }
  return box;
}

// Where a run and the preview put the seal, its strips included, does not depend on quality.
TEST(PrintQuality, TheSealAndItsStripsLandWhereStandardQualityPutsThem) {
  for (const char* mode : {"first_page", "cross_page"}) {
    for (const int rotation : {0, 30}) {
      SCOPED_TRACE(std::string(mode) + " turned " + std::to_string(rotation));
      StampSettings settings;
      settings.stamp_mode = mode;
      settings.stamp_rotation = rotation;
      fz_irect boxes[2];
      for (const bool high : {false, true}) {
        test::TempDir dir;
        const Raster seal = test::test_seal();
        stamp(dir, test::kA4, resize_lanczos(seal, 900, 900), settings,
              high ? PrintQuality::HIGH : PrintQuality::STANDARD);
        mupdf::Context ctx;
        boxes[high] = ink_box(test::render_page(ctx, dir / "out.pdf", 0));
      }
      EXPECT_NEAR(boxes[1].x0, boxes[0].x0, 2);
      EXPECT_NEAR(boxes[1].y0, boxes[0].y0, 2);
      EXPECT_NEAR(boxes[1].x1, boxes[0].x1, 2);
      EXPECT_NEAR(boxes[1].y1, boxes[0].y1, 2);
    }
  }
}

TEST(PrintQuality, ThePreviewShowsTheHighQualitySealAsTheOutputRendersIt) {
  test::TempDir dir;
  StampSettings settings;
  settings.print_quality = PrintQuality::HIGH;
  const SealImage seal =
      std::make_shared<const Raster>(resize_lanczos(test::test_seal(), 900, 900));
  mupdf::Context ctx;
  {
    test::PdfBuilder pdf(ctx);
    pdf.add_page(test::kA4, "");
    pdf.save(dir / "in.pdf");
  }
  BufferedLog log;
  stamp_document(ctx, dir / "in.pdf", dir / "out.pdf", settings, seal, log);
  const test::Render run = test::render_page(ctx, dir / "out.pdf", 0);
  PreviewDocument document(dir / "in.pdf");
  RgbImage page;
  document.render(0, 1.0, page);
  PreparedSeal prepared;
  ASSERT_TRUE(overlay_stamp(page, 0, 1, 1.0, settings, seal, prepared));
  int unlike = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const std::uint8_t* shown = &page.rgb[(std::size_t(y) * page.width + x) * 3];
      const test::Rgb written = run.at(x, y);
      unlike += std::abs(shown[0] - written.r) > 48 || std::abs(shown[1] - written.g) > 48 ||
                std::abs(shown[2] - written.b) > 48;
    }
  }
  EXPECT_LT(unlike, 300);
}

}  // namespace
}  // namespace vardelle
