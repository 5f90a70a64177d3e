#include "app/settings.h"

#include <cmath>
#include <cstdlib>

namespace vardelle {

namespace {

std::filesystem::path from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string default_output_dir(const std::filesystem::path& home) {
  return to_utf8(home / "Desktop" / from_utf8("盖章PDF"));
}

StampSettings default_settings(const std::filesystem::path& home) {
  StampSettings settings;
  settings.output_dir = default_output_dir(home);
  return settings;
}

std::filesystem::path home_folder() {
#ifdef _WIN32
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
#endif
  return home ? from_utf8(home) : std::filesystem::path(".");
}

int whole_number(double value) {
  return static_cast<int>(std::trunc(value));
}

}  // namespace vardelle
