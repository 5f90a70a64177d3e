#include "rules/shown_text.h"

#include <cstddef>
#include <cstdint>

namespace vardelle {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xF];
  }
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or a length
// of 0 when it is not valid: an overlong form, a surrogate, a value above U+10FFFF, a stray
// continuation byte or a sequence cut short.
std::size_t decode(std::string_view text, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) {
      return 0;
    }
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  return code_point < least || surrogate || code_point > 0x10FFFF ? 0 : length;
}

// C1 controls, separators that break lines, and the characters that change the reading order.
bool is_hidden_above_ascii(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_ascii(std::string& out, char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    append_hex(out, static_cast<unsigned char>(c), 2);
  } else {
    out += c;
  }
}

}  // namespace

std::string shown_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      append_ascii(out, utf8[i]);
      ++i;
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = decode(utf8.substr(i), code_point);
    if (length == 0) {
      out += "\\x";
      append_hex(out, byte, 2);
      ++i;
    } else if (is_hidden_above_ascii(code_point)) {
      out += "\\u";
      append_hex(out, code_point, 4);
      i += length;
    } else {
      out.append(utf8, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace vardelle
