#include "rules/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "rules/error.h"
#include "rules/shown_text.h"

namespace vardelle {

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string path_text(const std::filesystem::path& path) {
  return utf8_text(std::filesystem::path(path).make_preferred());
}

std::string shown_path(const std::filesystem::path& path) {
  return shown_text(path_text(path));
}

std::filesystem::path text_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

PathKey path_key(const std::filesystem::path& path) {
  // The normal form also turns every '/' into the preferred separator.
  const PathKey normal = path.lexically_normal().native();
#ifdef _WIN32
  // Windows matches file names by upper-casing both with one table that no locale changes;
  // the invariant locale's upper case is that table, character for character.
  PathKey upper(normal.size(), L'\0');
  const int written =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, normal.c_str(), int(normal.size()),
                    upper.data(), int(upper.size()), nullptr, nullptr, 0);
  // Nothing is written only for an empty path.
  upper.resize(written > 0 ? std::size_t(written) : 0);
  return upper;
#else
  return normal;
#endif
}

std::string system_reason(const std::error_code& error, const std::filesystem::path& path) {
  return error.message() + ": '" + shown_path(path) + "'";
}

void require_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw Error("Not a regular file: '" + shown_path(path) + "'");
  }
}

}  // namespace vardelle
