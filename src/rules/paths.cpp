#include "rules/paths.h"

#include "rules/error.h"

namespace vardelle {

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string path_text(const std::filesystem::path& path) {
  return utf8_text(std::filesystem::path(path).make_preferred());
}

std::filesystem::path text_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string system_reason(const std::error_code& error, const std::filesystem::path& path) {
  return error.message() + ": '" + path_text(path) + "'";
}

void require_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw Error("Not a regular file: '" + path_text(path) + "'");
  }
}

}  // namespace vardelle
