#pragma once

// Finding the PDF files a user adds to the file list, and keeping the list free of duplicates.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace vardelle {

// Whether a file's name ends in ".pdf", in any letter case.
bool is_pdf_name(const std::filesystem::path& file);

// The regular files named *.pdf (any letter case) directly in `folder`, not those of its
// sub-folders, in the order the system lists them. An unreadable folder gives none.
std::vector<std::filesystem::path> pdf_files_in(const std::filesystem::path& folder);

// Appends to `list` each path of `more` that neither `list` nor an earlier path of `more`
// holds, in order, comparing paths as written. Returns how many were appended.
std::size_t add_unique_files(std::vector<std::filesystem::path>& list,
                             const std::vector<std::filesystem::path>& more);

}  // namespace vardelle
