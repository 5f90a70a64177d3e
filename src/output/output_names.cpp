/*
 * Hands out the output paths of one run so that none repeats another, an input, or a written file.
 * claim tries the wanted path, then numbered names, until taken finds one free. taken checks the
 * exact path key, then the upper-cased key only where the folder's file system folds letter case,
 * then the files protected_ guards. remember records both key forms, and each folder's folding
 * answer is cached once the folder exists.
 */
#include "output/output_names.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "pdf/file_identity.h"

namespace vardelle {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change, so keys differing in other letters stay distinct here.
PathKey folded(PathKey key) {
  for (auto& c : key) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<PathKey::value_type>(c - 'a' + 'A');
    }
  }
  return key;
}

fs::path absolute_or_as_is(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::absolute(path, error);
  // When absolute() fails, the input is remembered by the path as given.
  return error ? path : result;
}

}  // namespace

void OutputNames::reserve_input(const fs::path& input) {
  remember(absolute_or_as_is(input));
  protected_.protect(input);
}

fs::path OutputNames::claim(const fs::path& wanted) {
  fs::path candidate = wanted;
  const std::u8string stem = wanted.stem().u8string();
  const std::u8string extension = wanted.extension().u8string();
  // Example: "a.pdf" taken gives "a (2).pdf", then "a (3).pdf", until the first free one.
  for (int n = 2; taken(candidate); ++n) {
    const std::string number = fmt::format(" ({})", n);
    candidate =
        wanted.parent_path() / (stem + std::u8string(number.begin(), number.end()) + extension);
  }
  remember(candidate);
  return candidate;
}

void OutputNames::wrote(const fs::path& output) {
  protected_.protect(output);
}

bool OutputNames::taken(const fs::path& candidate) {
  const PathKey key = path_key(candidate);
  // A match by folded key counts only in a folder that folds letter case, e.g. "A.PDF" against a
  // claimed "a.pdf".
  return claimed_.contains(key) ||
         (claimed_folded_.contains(folded(key)) && folds_letter_case_in(candidate.parent_path())) ||
         is_protected(candidate);
}

void OutputNames::remember(const fs::path& path) {
  const PathKey key = path_key(path);
  claimed_.insert(key);
  claimed_folded_.insert(folded(key));
}

bool OutputNames::folds_letter_case_in(const fs::path& folder) {
  const PathKey key = path_key(folder);
  if (const auto known = folding_folders_.find(key); known != folding_folders_.end()) {
    return known->second;
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return false;  // asked again once a save has made it
  }
  return folding_folders_[key] = folds_letter_case(folder);
}

}  // namespace vardelle
