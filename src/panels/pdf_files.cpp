#include "panels/pdf_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "rules/paths.h"

namespace vardelle {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Lower case, so that '_' and the other marks between 'Z' and 'a' come before letters, as in
// file managers.
unsigned char folded(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The digit run of `text` at `start`, without its leading zeros, and where the run ends.
std::pair<std::string_view, std::size_t> number_at(std::string_view text, std::size_t start) {
  std::size_t first = start;
  while (first < text.size() && text[first] == '0') {
    ++first;
  }
  std::size_t end = first;
  while (end < text.size() && is_digit(text[end])) {
    ++end;
  }
  return {text.substr(first, end - first), end};
}

// Negative, zero or positive as `a` comes before, with or after `b` in natural order, before
// the tie-break. The digits are one block of ASCII, so a number meeting a non-digit compares
// as its first digit would, whatever its value: the order stays a strict weak order.
int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const auto [a_number, a_end] = number_at(a, i);
      const auto [b_number, b_end] = number_at(b, j);
      if (a_number.size() != b_number.size()) {
        return a_number.size() < b_number.size() ? -1 : 1;
      }
      if (const int order = a_number.compare(b_number); order != 0) {
        return order;
      }
      i = a_end;
      j = b_end;
    } else {
      const unsigned char x = folded(a[i]);
      const unsigned char y = folded(b[j]);
      if (x != y) {
        return x < y ? -1 : 1;
      }
      ++i;
      ++j;
    }
  }
  return int(i < a.size()) - int(j < b.size());
}

}  // namespace

bool is_pdf_name(const fs::path& file) {
  std::string name = path_text(file.filename());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(".pdf");
}

bool natural_less(std::string_view a, std::string_view b) {
  const int order = natural_compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

std::vector<fs::path> pdf_files_in(const fs::path& folder) {
  // Each name is converted once, not at every comparison of the sort.
  std::vector<std::pair<std::string, fs::path>> named;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code kind_error;
    if (is_pdf_name(it->path()) && it->is_regular_file(kind_error)) {
      named.emplace_back(utf8_text(it->path().filename()), it->path());
    }
  }
  std::sort(named.begin(), named.end(),
            [](const auto& a, const auto& b) { return natural_less(a.first, b.first); });
  std::vector<fs::path> found;
  found.reserve(named.size());
  for (auto& entry : named) {
    found.push_back(std::move(entry.second));
  }
  return found;
}

std::vector<fs::path> files_to_append(const std::vector<fs::path>& list,
                                      const std::vector<fs::path>& more) {
  std::unordered_set<PathKey> seen;
  seen.reserve(list.size() + more.size());
  for (const fs::path& file : list) {
    seen.insert(path_key(file));
  }
  std::vector<fs::path> fresh;
  for (const fs::path& file : more) {
    if (seen.insert(path_key(file)).second) {
      fresh.push_back(file);
    }
  }
  return fresh;
}

std::size_t add_unique_files(std::vector<fs::path>& list, const std::vector<fs::path>& more) {
  const std::vector<fs::path> fresh = files_to_append(list, more);
  list.insert(list.end(), fresh.begin(), fresh.end());
  return fresh.size();
}

}  // namespace vardelle
