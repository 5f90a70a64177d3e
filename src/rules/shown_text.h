#pragma once

#include <string>
#include <string_view>

namespace vardelle {

// A UTF-8 text (a file name, a path, a library's message) as a log line, the tool's console or a
// box shows it: every character that could break a line, move the cursor, recolour a terminal or
// reorder what is read is spelled out in ASCII, so a name cannot forge lines or hide its end.
// Escaped: the C0 controls and DEL (`\n`, `\r`, `\t`, the others as `\x1b`), the C1 controls, the
// line and paragraph separators U+2028 and U+2029 (Qt breaks lines at them), and the bidirectional
// marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) as `\u0085`, `\u202e`; each byte that is not part of valid UTF-8 as `\xff`.
// Everything else, a backslash included, is kept byte for byte: an ordinary name reads as before,
// and escaping an escaped text again changes nothing.
std::string shown_text(std::string_view utf8);

}  // namespace vardelle
