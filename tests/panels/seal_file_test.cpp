#include "panels/seal_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "rules/error.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

const fs::path kData = VARDELLE_TEST_DATA;

std::array<std::uint8_t, 4> at(const Raster& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(SealImageFile, PngKeepsItsStraightAlpha) {
  test::TempDir temp;
  Raster translucent(3, 2);
  for (std::size_t i = 0; i < translucent.rgba.size(); i += 4) {
    translucent.rgba[i] = 10;
    translucent.rgba[i + 1] = 20;
    translucent.rgba[i + 2] = 30;
    translucent.rgba[i + 3] = 40;
  }
  const std::vector<std::uint8_t> png = encode_png(translucent);
  std::ofstream(temp / "seal.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

  EXPECT_TRUE(load_seal_image(temp / "seal.png") == translucent);
}

TEST(SealImageFile, OtherFormatsBecomeRgba) {
  const struct {
    const char* file;
    int width, height;
    std::array<std::uint8_t, 4> first, last;
  } cases[] = {
      // A grayscale JPEG is opaque everywhere, its gray in all three channels.
      {"gray-seal.jpg", 4, 4, {90, 90, 90, 255}, {90, 90, 90, 255}},
      {"blue-seal.bmp", 3, 2, {10, 20, 200, 255}, {10, 20, 200, 255}},
      // The GIF's first pixel has the transparent palette entry.
      {"red-seal.gif", 4, 2, {0, 0, 0, 0}, {200, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    const Raster image = load_seal_image(kData / c.file);

    ASSERT_EQ(image.width, c.width) << c.file;
    ASSERT_EQ(image.height, c.height) << c.file;
    const auto first = at(image, 0, 0);
    const auto last = at(image, c.width - 1, c.height - 1);
    for (int i = 0; i < 4; ++i) {
      // JPEG is lossy: allow a step either way.
      EXPECT_NEAR(first[i], c.first[i], 1) << c.file << " channel " << i;
      EXPECT_NEAR(last[i], c.last[i], 1) << c.file << " channel " << i;
    }
  }
}

TEST(SealImageFile, FailuresCarryTheReadersOrTheDecodersMessage) {
  test::TempDir temp;
  std::ofstream(temp / "seal.png") << "not an image";
  std::ofstream(temp / "seal.jpg") << "not an image";
  std::string png(reinterpret_cast<const char*>(encode_png(Raster(8, 8)).data()), 40);
  std::ofstream(temp / "truncated.png", std::ios::binary) << png.substr(0, 40);

  for (const char* name : {"seal.png", "seal.jpg", "truncated.png", "missing.png"}) {
    try {
      load_seal_image(temp / name);
      ADD_FAILURE() << name << ": no error";
    } catch (const Error& e) {
      EXPECT_STRNE(e.what(), "") << name;
    }
  }
  try {
    load_seal_image(temp / "missing.png");
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.png"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vardelle
