#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vardelle {

// A path as UTF-8 text, as written.
std::string utf8_text(const std::filesystem::path& path);
// A path as UTF-8 text in the platform's own notation, every character kept: for handing the
// path on (to the system, to a file name), not for showing it.
std::string path_text(const std::filesystem::path& path);
// path_text as log lines, the tool's console and the window's boxes show it, with the characters
// that could forge a line or reorder the text spelled out (shown_text): an ordinary name reads
// the same.
std::string shown_path(const std::filesystem::path& path);
// A UTF-8 text (a settings value, a command-line argument) as a path.
std::filesystem::path text_path(const std::string& text);

// The text that tells paths apart, as the file list and a run's outputs do: two paths name one
// file exactly when their keys are equal. On Windows, the path in normal form with '\' as its only
// separator, upper-cased as Windows matches file names, so letter case and the kind of slash do not
// count; elsewhere the path in normal form, letter case kept. Text only: the file system is not
// asked, so neither links nor relative paths are resolved.
using PathKey = std::filesystem::path::string_type;
PathKey path_key(const std::filesystem::path& path);

// The system's text for a failure, with the file it concerns as shown_path shows it:
// "Permission denied: '/home/…'".
std::string system_reason(const std::error_code& error, const std::filesystem::path& path);

// Throws Error "Not a regular file: '<path>'" (the path as shown_path shows it) when `path`, its
// links followed, names a folder, a FIFO, a device or the like: reading one may never end. A path
// that does not exist passes: opening it says so.
void require_regular_file(const std::filesystem::path& path);

}  // namespace vardelle
