#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/stamp_report.h"

namespace vardelle {

// A byte count in decimal with a comma between groups of three digits counted from the right:
// 1234567 gives "1,234,567", 999 gives "999". Independent of the user's locale.
std::string format_size(std::uintmax_t bytes);

// The text of a run's closing summary: the two counts, then, when any file failed, at most the
// first five entries of `error_details` as "• " lines and a count of the ones left out.
std::string summary_text(int success, int failures, const std::vector<std::string>& error_details);

// Why a file of `pages` pages was saved without a seal, in the user's words.
std::string unsealed_text(Unsealed why, int pages);

// The pages of a file of `pages` pages that were left without the seal, `missed` being ascending
// page numbers from 1: "第 3、5-8 页（共 10 页）", at most six ranges, then "…".
std::string missed_pages_text(const std::vector<int>& missed, int pages);

// The note after a run in which files were saved without a seal: at most the first ten of
// `unsealed_details` ("{file name}: {why}") as "• " lines and a count of the ones left out.
std::string unsealed_summary_text(const std::vector<std::string>& unsealed_details);

// The note after a run in which files were saved with chosen pages left without the seal: the
// same, of `missed_details` ("{file name}: {pages}").
std::string missed_pages_summary_text(const std::vector<std::string>& missed_details);

// The note after a run in which files placed on a keyword held it on none of their chosen pages:
// the same, of their names.
std::string keyword_missing_summary_text(const std::vector<std::string>& file_names);

}  // namespace vardelle
