#include "panels/pdf_files.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <system_error>

#include "rules/paths.h"

namespace vardelle {

namespace fs = std::filesystem;

bool is_pdf_name(const fs::path& file) {
  std::string name = path_text(file.filename());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(".pdf");
}

std::vector<fs::path> pdf_files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code kind_error;
    if (is_pdf_name(it->path()) && it->is_regular_file(kind_error)) {
      found.push_back(it->path());
    }
  }
  return found;
}

std::size_t add_unique_files(std::vector<fs::path>& list, const std::vector<fs::path>& more) {
  std::set<fs::path> seen(list.begin(), list.end());
  const std::size_t before = list.size();
  for (const fs::path& file : more) {
    if (seen.insert(file).second) {
      list.push_back(file);
    }
  }
  return list.size() - before;
}

}  // namespace vardelle
