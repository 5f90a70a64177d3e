#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace vardelle {

// The configuration file's name, directly in the user's home folder.
inline constexpr const char* kConfigFileName = ".vardelle_config.json";

// Loads the kept fields from the JSON file at `path` into `settings`. Never throws and never
// reports: a missing or unreadable file, a byte-order mark, invalid UTF-8 or JSON, or a top level
// that is not an object leaves `settings` untouched. A member holding a value of the wrong type
// leaves its field as it was; the other members still load. Fractions are cut toward zero and
// numbers beyond the int range held at its ends; values outside the sliders' ranges are kept.
// `custom_pages` is never loaded. The seam mode's contract settings and the placement on a
// keyword are read when present; a choice that is none of its known texts loads its default.
void read_config(const std::filesystem::path& path, StampSettings& settings);

// The same for a file's text; whether it was a usable settings file.
bool load_config_text(std::string_view text, StampSettings& settings);

// Loads a file the user named, as read_config does, except that a file that cannot be read, is
// not JSON or whose top level is not an object is an error: throws Error with the reason. A
// byte-order mark is skipped.
void read_named_config(const std::filesystem::path& path, StampSettings& settings);

// The file's exact text: two-space indent, the eight members in their fixed order, then those of
// the seam mode's contract settings, the ink and the placement on a keyword that differ from
// their defaults, UTF-8 written as itself,
// lines joined by the platform's line break, no break after the final "}".
std::string config_text(const StampSettings& settings);

// Writes config_text() to `path` through a temporary file beside it that then replaces the old
// file, so a failed save leaves the previous file whole. Throws Error with the system's reason.
void write_config(const std::filesystem::path& path, const StampSettings& settings);

}  // namespace vardelle
