// Stamping a PDF given as bytes, in the mode the first byte picks: an output that passed its
// check, or an Error and no output; nothing else.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "output/log_sink.h"
#include "output/stamp_document.h"
#include "pdf/mupdf.h"
#include "rules/error.h"
#include "rules/page_selection.h"
#include "rules/raster.h"

namespace {

namespace fs = std::filesystem;

// A small opaque seal, made once.
const vardelle::SealImage& seal() {
  static const vardelle::SealImage made = [] {
    vardelle::Raster raster(16, 16);
    for (std::size_t i = 0; i < raster.rgba.size(); i += 4) {
      raster.rgba[i] = 200;
      raster.rgba[i + 3] = 255;
    }
    return std::make_shared<const vardelle::Raster>(std::move(raster));
  }();
  return made;
}

const fs::path& folder() {
  static const fs::path made = [] {
    const fs::path path =
        fs::temp_directory_path() / ("stamp_pdf_fuzz." + std::to_string(getpid()));
    fs::create_directories(path);
    return path;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  static constexpr std::string_view kModes[] = {
      vardelle::StampMode::FIRST_PAGE, vardelle::StampMode::LAST_PAGE,
      vardelle::StampMode::ALL_PAGES, vardelle::StampMode::CUSTOM_PAGES,
      vardelle::StampMode::CROSS_PAGE};
  const fs::path input = folder() / "in.pdf";
  const fs::path output = folder() / "out.pdf";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  fs::remove(output);
  vardelle::StampSettings settings;
  settings.stamp_mode = std::string(kModes[data[0] % 5]);
  settings.custom_pages = "1,3-4";
  settings.stamp_size = 50;
  static vardelle::mupdf::Context ctx;
  vardelle::DiscardLog log;
  try {
    vardelle::stamp_document(ctx, input, output, settings, seal(), log);
  } catch (const vardelle::Error&) {
    if (fs::exists(output)) {
      std::abort();
    }
  }
  return 0;
}
