#pragma once

// Finding the PDF files a user adds to the file list, and keeping the list free of duplicates.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vardelle {

// Whether a file's name ends in ".pdf", in any letter case.
bool is_pdf_name(const std::filesystem::path& file);

// Whether the file name `a` comes before `b` (both UTF-8) in natural order, the order of a file
// manager: runs of digits compare by their numbers ("2" before "10", "a2" before "a10"), other
// characters one by one, ASCII letters without regard to case. Names still equal after that
// ("a.pdf" and "A.pdf", "1" and "01") compare as plain UTF-8 text, so the order is total and
// the same on every platform.
bool natural_less(std::string_view a, std::string_view b);

// The regular files (or links to one) named *.pdf in any letter case directly in `folder`, not
// those of its sub-folders, in natural order of their names. An unreadable folder gives none.
std::vector<std::filesystem::path> pdf_files_in(const std::filesystem::path& folder);

// The paths of `more` to append to a file list holding `list`: each whose key (path_key) neither
// `list` nor an earlier path of `more` has, in the order of `more`, as written. Linear time in
// list.size() + more.size(): one hash set of keys, no pairwise comparison.
std::vector<std::filesystem::path> files_to_append(const std::vector<std::filesystem::path>& list,
                                                   const std::vector<std::filesystem::path>& more);

// Appends files_to_append(list, more) to `list`; returns how many were appended. Linear time
// as above.
std::size_t add_unique_files(std::vector<std::filesystem::path>& list,
                             const std::vector<std::filesystem::path>& more);

}  // namespace vardelle
