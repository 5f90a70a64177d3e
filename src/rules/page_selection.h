#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/stamp_settings.h"

namespace vardelle {

// The five stamping modes, stored and compared as these exact strings; any other text stamps
// no page.
struct StampMode {
  static constexpr std::string_view FIRST_PAGE = "first_page";
  static constexpr std::string_view LAST_PAGE = "last_page";
  static constexpr std::string_view ALL_PAGES = "all_pages";
  static constexpr std::string_view CUSTOM_PAGES = "custom_pages";
  static constexpr std::string_view CROSS_PAGE = "cross_page";
};

// Beside a seam stamp, the pages that also get the whole seal, stored as these strings; any other
// text gives none.
struct WholeSeal {
  static constexpr std::string_view NONE = "none";
  static constexpr std::string_view FIRST_PAGE = "first_page";
  static constexpr std::string_view LAST_PAGE = "last_page";
  static constexpr std::string_view FIRST_AND_LAST = "first_and_last";
  static constexpr std::string_view CUSTOM_PAGES = "custom_pages";
};

// The pages a seam stamp crosses, stored as these strings; any other text reads as ALL.
struct SeamPages {
  static constexpr std::string_view ALL = "all";
  static constexpr std::string_view CUSTOM_PAGES = "custom_pages";
};

// Page indexes (from 0, ascending, no duplicates) named by a custom page text such as
// "1,3,5-7" (UTF-8; page numbers from 1), limited to 1..total_pages. A number is ASCII digits
// with an optional leading '+'; white space, the ideographic space included, may surround
// pieces and numbers. Pieces that do not read are ignored. The work is bounded by
// total_pages and the text's length, whatever the numbers written. Never throws.
std::vector<int> parse_custom_pages(std::string_view page_str, int total_pages);

// How a custom page text reads before any document bounds it, piece by piece: what the window
// tells the user while the list is typed.
struct CustomPagesReading {
  // The page numbers (from 1) it selects in a document long enough, as closed ranges, ascending,
  // neither overlapping nor touching.
  std::vector<std::pair<int, int>> pages;
  // Pieces that do not read ("abc", "1，3"), trimmed, in the text's order.
  std::vector<std::string> unreadable;
  // Pieces that read but name no page ("0", "5-3"), trimmed, in the text's order.
  std::vector<std::string> no_page;
};

// The reading of `page_str` by the rules of parse_custom_pages. Never throws.
CustomPagesReading read_custom_pages(std::string_view page_str);

// The page indexes document stamping stamps, in order, for every mode but CROSS_PAGE (and an
// unknown mode), which give none.
std::vector<int> pages_to_stamp(std::string_view mode, std::string_view custom_pages,
                                int total_pages);

// The page indexes (from 0, ascending) that get the whole seal beside the seam stamp, for a
// document of `total_pages` pages; none outside the seam mode.
std::vector<int> whole_seal_pages(const StampSettings& settings, int total_pages);

// The page indexes (from 0, ascending) the seam stamp crosses, one strip each, for a document of
// `total_pages` pages; none outside the seam mode.
std::vector<int> seam_pages(const StampSettings& settings, int total_pages);

struct StampVisibility {
  bool show = false;           // the page shows the seal
  bool is_cross_page = false;  // ...as a seam strip rather than the whole seal
  bool operator==(const StampVisibility&) const = default;
};

// The preview's view of the same rules for the one page it draws.
StampVisibility should_show_stamp(std::string_view mode, int page_index, int total_pages,
                                  std::string_view custom_pages);

}  // namespace vardelle
