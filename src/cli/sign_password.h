#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vardelle::batch {

// The password of the signing certificate: the first line of `file` when given, else the
// environment variable VARDELLE_SIGN_PASSWORD, else asked on the terminal without echo. Never
// taken from the command line. Throws SetupError when none of these gives one.
std::string sign_password(const std::optional<std::filesystem::path>& file);

// Overwrites the password's characters before it is dropped.
void clear_password(std::string& password);

}  // namespace vardelle::batch
