// The custom page list reader on any text, for documents of several lengths up to the most pages
// a document is taken to have: it never fails, and every page it gives is within the document,
// once, in ascending order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/page_selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int total : {0, 1, 7, 1000, 100000}) {
    const std::vector<int> pages = vardelle::parse_custom_pages(text, total);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i] < 0 || pages[i] >= total || (i > 0 && pages[i] <= pages[i - 1])) {
        std::abort();
      }
    }
  }
  return 0;
}
