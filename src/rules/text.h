#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardelle {

// At most `limit` characters (code points) of a UTF-8 text, with "…" after it when it was cut.
inline std::string first_characters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
      return std::string(text.substr(0, i)) + "…";
    }
  }
  return std::string(text);
}

}  // namespace vardelle
