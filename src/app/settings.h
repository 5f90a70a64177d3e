#pragma once

#include <filesystem>
#include <string>

namespace vardelle {

// The live stamp settings. Sizes and offsets are PDF points, rotation degrees counter-clockwise,
// opacity percent (100 = opaque). Values outside the sliders' ranges are kept as given.
struct StampSettings {
  int stamp_size = 150;
  int stamp_rotation = 0;
  int stamp_opacity = 100;
  std::string stamp_mode = "first_page";
  std::string cross_position = "right";
  std::string custom_pages = "1";
  std::string output_dir;  // UTF-8; see default_output_dir()
  int stamp_x_offset = 0;
  int stamp_y_offset = 0;

  bool operator==(const StampSettings&) const = default;
};

// The defaults, with output_dir set to default_output_dir(home).
StampSettings default_settings(const std::filesystem::path& home);

// "盖章PDF" inside "Desktop" inside the home folder, joined with the platform's separator.
std::string default_output_dir(const std::filesystem::path& home);

// The user's home folder as the platform reports it (HOME, or USERPROFILE on Windows).
std::filesystem::path home_folder();

// A slider position or a stored fraction read as a whole number: the fractional part dropped
// (toward zero).
int whole_number(double value);

}  // namespace vardelle
