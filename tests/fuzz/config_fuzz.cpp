// The configuration file reader on any bytes: it never fails and leaves custom_pages alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vardelle::StampSettings settings;
  settings.custom_pages = "1";
  vardelle::load_config_text(std::string_view(reinterpret_cast<const char*>(data), size), settings);
  if (settings.custom_pages != "1") {
    std::abort();
  }
  return 0;
}
