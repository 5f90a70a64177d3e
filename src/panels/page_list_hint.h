#pragma once

#include <string>
#include <string_view>

namespace vardelle {

// What a custom page list says to the user, worded for the line under the entry.
struct PageListHint {
  std::string text;
  // The list selects no page at all, or holds pieces that select none.
  bool problem = false;
  // The list selects no page of any document.
  bool selects_nothing = false;
};

// The hint for `page_str` (UTF-8), for example "将盖第 1、3、5-8 页" or
// "无法识别: 1，3（请用英文逗号）". Long lists are shortened. Never throws.
PageListHint page_list_hint(std::string_view page_str);

}  // namespace vardelle
