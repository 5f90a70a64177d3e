#pragma once

#include <filesystem>
#include <string>

#include "rules/stamp_settings.h"

namespace vardelle {

// The defaults, with output_dir set to default_output_dir(home).
StampSettings default_settings(const std::filesystem::path& home);

// "盖章PDF" inside "Desktop" inside the home folder, joined with the platform's separator.
std::string default_output_dir(const std::filesystem::path& home);

// The user's home folder as the platform reports it (HOME, or USERPROFILE on Windows).
std::filesystem::path home_folder();

}  // namespace vardelle
