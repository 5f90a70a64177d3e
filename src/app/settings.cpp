/*
 * Works out the user's home folder from the environment, and the default output folder beneath it
 * for fresh settings.
 */
#include "app/settings.h"

#include <cmath>
#include <cstdlib>

#include "rules/paths.h"

namespace vardelle {

std::string default_output_dir(const std::filesystem::path& home) {
  return utf8_text(home / "Desktop" / text_path("盖章PDF"));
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
  // With the variable unset, "." is used as home, so the default output folder becomes
  // ./Desktop/盖章PDF.
  return home ? text_path(home) : std::filesystem::path(".");
}

}  // namespace vardelle
