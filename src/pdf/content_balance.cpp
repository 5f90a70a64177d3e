/*
 * Measures how a PDF page's content stream leaves q/Q nesting and other open constructs, with two
 * counters meant to agree: a byte scanner over held content, and MuPDF's pdf_lex. Both feed
 * OpenParts, which tracks text objects, marked content, arrays, dictionaries and strings or inline
 * images that are cut short, and both skip inline image data by the same white-space, EI,
 * delimiter rule. content_balance tries the scanner first and falls back to the lexer when a token
 * would need decoding. page_content_balance holds decoded content up to kHeldContent; larger
 * content is read again and lexed through a length-limited filter, so the byte budget is still
 * enforced.
 */
#include "pdf/content_balance.h"

#include <mupdf/pdf.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "rules/error.h"

#include "pdf/mupdf.h"

namespace vardelle {
namespace {

// The PDF white-space bytes, NUL included, which separate tokens.
bool is_white(int c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A delimiter ends a regular token; together with is_white it decides where keywords and numbers
// stop.
bool is_delimiter(int c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// What a content stream leaves open besides graphics states, counted operator by operator.
class OpenParts {
 public:
  // Counts the operator `op`.
  void keyword(std::string_view op) {
    if (op == "BT") {
      in_text_ = true;
    } else if (op == "ET") {
      in_text_ = false;
    } else if (op == "BMC" || op == "BDC") {
      // BMC and BDC nest; an EMC with none open is ignored, so the count never goes below zero.
      ++marked_;
    } else if (op == "EMC" && marked_ > 0) {
      --marked_;
    }
  }
  void open_array() { ++arrays_; }
  // A close with nothing open is ignored, so a stray ] cannot cancel an array opened later.
  void close_array() { arrays_ -= arrays_ > 0 ? 1 : 0; }
  void open_dictionary() { ++dictionaries_; }
  void close_dictionary() { dictionaries_ -= dictionaries_ > 0 ? 1 : 0; }
  void cut_short() { cut_short_ = true; }

  bool any() const {
    return in_text_ || marked_ > 0 || arrays_ > 0 || dictionaries_ > 0 || cut_short_;
  }

 private:
  bool in_text_ = false;
  int marked_ = 0;
  int arrays_ = 0;
  int dictionaries_ = 0;
  bool cut_short_ = false;  // a string or an inline image without its end
};

// Inline image data after ID runs up to white space, "EI" and a delimiter; it is binary, so it
// must not reach the lexer. Returns whether the data ended before the stream.
bool skip_inline_image_data(fz_context* ctx, fz_stream* stm) {
  // a starts as white space, so EI as the very first two data bytes already counts as the end.
  int a = '\n';
  int b = fz_read_byte(ctx, stm);
  while (b != EOF) {
    int c = fz_read_byte(ctx, stm);
    if (c == EOF) {
      return false;
    }
    // For the bytes "\nEI " this sees a='\n', b='E' and c='I', then peeks the space and returns,
    // leaving the stream just after EI.
    if (is_white(a) && b == 'E' && c == 'I') {
      int next = fz_peek_byte(ctx, stm);
      // The peek leaves the next byte for the lexer; the end of the stream straight after EI also
      // ends the data.
      if (next == EOF || is_white(next) || is_delimiter(next)) {
        return true;
      }
    }
    a = b;
    b = c;
  }
  return false;
}

// The same skip over bytes: returns the position after the data, or nothing when the content
// ends first.
std::optional<std::size_t> skip_inline_image_data(std::span<const std::uint8_t> content,
                                                  std::size_t p) {
  const std::size_t n = content.size();
  // With no byte after ID the data has no end, so nothing is returned and the caller marks the
  // content cut short.
  if (p == n) {
    return std::nullopt;
  }
  int a = '\n';
  int b = content[p++];
  while (p < n) {
    const int c = content[p++];
    if (is_white(a) && b == 'E' && c == 'I' &&
        (p == n || is_white(content[p]) || is_delimiter(content[p]))) {
      return p;
    }
    a = b;
    b = c;
  }
  return std::nullopt;
}

// Counts over `stm` with MuPDF's lexer, throwing once the stream has given more than `budget`
// bytes. C calls only: runs inside a guarded call.
void lex(fz_context* ctx, fz_stream* stm, std::uint64_t budget, ContentBalance* out) {
  int depth = 0;
  int surplus = 0;
  OpenParts parts;  // trivially destructible: it may live across fz_try
  pdf_lexbuf buf;
  // fz_var marks the counters changed inside fz_try, so they keep their values across MuPDF's
  // setjmp-based unwinding.
  fz_var(depth);
  fz_var(surplus);
  // The lex buffer may grow while lexing; fz_always frees it on both the normal path and the
  // throwing path.
  pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
  fz_try(ctx) {
    for (;;) {
      pdf_token token = pdf_lex(ctx, stm, &buf);
      if (token == PDF_TOK_EOF) {
        break;
      }
      // The position is checked after each token, so the throw comes at the first token that ends
      // past the budget.
      if (std::uint64_t(fz_tell(ctx, stm)) > budget) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "page content too large");
      }
      if (token == PDF_TOK_OPEN_ARRAY) {
        parts.open_array();
      } else if (token == PDF_TOK_CLOSE_ARRAY) {
        parts.close_array();
      } else if (token == PDF_TOK_OPEN_DICT) {
        parts.open_dictionary();
      } else if (token == PDF_TOK_CLOSE_DICT) {
        parts.close_dictionary();
      }
      if (token != PDF_TOK_KEYWORD) {
        continue;
      }
      parts.keyword(buf.scratch);
      // scratch is NUL-terminated, so these tests match q, Q and ID exactly and never a longer
      // keyword.
      if (buf.scratch[0] == 'q' && buf.scratch[1] == '\0') {
        ++depth;
      } else if (buf.scratch[0] == 'Q' && buf.scratch[1] == '\0') {
        if (depth > 0) {
          --depth;
        } else {
          // A Q with no q open is only recorded, so depth stays at zero or above.
          surplus = 1;
        }
      } else if (buf.scratch[0] == 'I' && buf.scratch[1] == 'D' && buf.scratch[2] == '\0') {
        // The binary image bytes are skipped on the raw stream before the next pdf_lex, so the
        // lexer never reads them.
        if (!skip_inline_image_data(ctx, stm)) {
          parts.cut_short();
        }
      }
    }
  }
  fz_always(ctx) {
    pdf_lexbuf_fin(ctx, &buf);
  }
  // The error is passed on to the caller once fz_always has freed the buffer.
  fz_catch(ctx) {
    fz_rethrow(ctx);
  }
  out->open = depth;
  out->surplus = surplus != 0;
  out->unfinished = parts.any();
}

mupdf::Stream open_contents(fz_context* ctx, pdf_document* doc, pdf_obj* contents) {
  fz_stream* stm = nullptr;
  // pdf_open_contents_stream decodes a single stream or an array of streams and joins them into
  // one readable stream.
  mupdf::guarded(ctx, [&] { stm = pdf_open_contents_stream(ctx, doc, contents); });
  return mupdf::Stream(ctx, stm);
}

}  // namespace

std::optional<ContentBalance> scan_balance(std::span<const std::uint8_t> content) {
  const std::size_t n = content.size();
  // A regular byte continues a token; the end of the content counts as a boundary.
  const auto regular = [&](std::size_t i) {
    return i < n && !is_white(content[i]) && !is_delimiter(content[i]);
  };
  constexpr std::size_t kShortNumber = 128;  // well within the lexer's smallest buffer
  ContentBalance balance;
  OpenParts parts;
  std::size_t p = 0;
  while (p < n) {
    const std::uint8_t c = content[p++];
    // White space, a stray ')' and braces change none of the counts, so they are passed over.
    if (is_white(c) || c == ')' || c == '{' || c == '}') {
      continue;
    }
    switch (c) {
      case '[':
        parts.open_array();
        continue;
      case ']':
        parts.close_array();
        continue;
      case '%':  // a comment, with the end of its line
        while (p < n && content[p] != '\n' && content[p] != '\r') {
          ++p;
        }
        // The end-of-line byte is consumed too, when there is one.
        p += p < n ? 1 : 0;
        continue;
      case '/':  // a name
        while (regular(p)) {
          ++p;
        }
        continue;
      case '(': {  // a string: nested parentheses count, a backslash escapes one byte
        int depth = 1;
        while (p < n) {
          const std::uint8_t s = content[p++];
          if (s == '\\') {
            // A backslash as the final byte consumes nothing more; the string then stays open and
            // is marked cut short below.
            p += p < n ? 1 : 0;
          } else if (s == '(') {
            ++depth;
          } else if (s == ')' && --depth == 0) {
            break;
          }
        }
        if (depth > 0) {
          parts.cut_short();
        }
        continue;
      }
      case '<':  // a dictionary's start, else a hex string up to '>'
        if (p < n && content[p] == '<') {
          ++p;
          parts.open_dictionary();
        } else {
          // A hex string's body is skipped up to and including its '>'.
          while (p < n && content[p++] != '>') {
          }
        }
        continue;
      case '>':
        // A single '>' is passed over; only '>>' closes a dictionary.
        if (p < n && content[p] == '>') {
          ++p;
          parts.close_dictionary();
        }
        continue;
      default:
        break;
    }
    // c has already been consumed, so the token starts one byte back.
    const std::size_t start = p - 1;
    while (regular(p)) {
      ++p;
    }
    const std::string_view token(reinterpret_cast<const char*>(content.data()) + start, p - start);
    // A token counts as a number by its first byte, as in -12.5 or .5; only its length matters.
    const bool number = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
    if (number) {
      if (token.size() >= kShortNumber) {
        // A number this long could be cut by the lexer's buffer, so the exact count is left to
        // lex_balance.
        return std::nullopt;
      }
    } else if (token.find('#') != std::string_view::npos) {
      // A '#' may be an escape that the lexer decodes into another keyword, so the scanner gives
      // up rather than guess.
      return std::nullopt;
    } else if (token == "q") {
      ++balance.open;
    } else if (token == "Q") {
      if (balance.open > 0) {
        --balance.open;
      } else {
        balance.surplus = true;
      }
    } else if (token == "ID") {
      const std::optional<std::size_t> end = skip_inline_image_data(content, p);
      if (!end) {
        parts.cut_short();
      }
      // With no end found, the rest is image data: p jumps to n and the loop ends.
      p = end.value_or(n);
    } else {
      // Every other keyword goes to OpenParts, which acts only on BT, ET, BMC, BDC and EMC.
      parts.keyword(token);
    }
  }
  balance.unfinished = parts.any();
  return balance;
}

ContentBalance lex_balance(fz_context* ctx, std::span<const std::uint8_t> content) {
  fz_buffer* shared = nullptr;
  // The buffer shares content's bytes, so content must stay alive while the stream is read.
  mupdf::guarded(
      ctx, [&] { shared = fz_new_buffer_from_shared_data(ctx, content.data(), content.size()); });
  const mupdf::Buffer buffer(ctx, shared);
  fz_stream* opened = nullptr;
  mupdf::guarded(ctx, [&] { opened = fz_open_buffer(ctx, shared); });
  const mupdf::Stream stream(ctx, opened);
  ContentBalance balance;
  // No budget applies here: UINT64_MAX never trips the size check in lex.
  mupdf::guarded(ctx, [&] { lex(ctx, opened, UINT64_MAX, &balance); });
  return balance;
}

ContentBalance content_balance(fz_context* ctx, std::span<const std::uint8_t> content) {
  // The byte scanner is used whenever it can decide; the lexer runs only for content it gives up
  // on.
  if (const std::optional<ContentBalance> scanned = scan_balance(content)) {
    return *scanned;
  }
  return lex_balance(ctx, content);
}

ContentCount page_content_balance(fz_context* ctx, pdf_document* doc, pdf_obj* contents,
                                  std::uint64_t budget) {
  {
    // Read into storage that is not cleared first: most pages hold a few kilobytes.
    std::size_t capacity = 64 * 1024;
    auto held = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    std::size_t size = 0;
    const mupdf::Stream stream = open_contents(ctx, doc, contents);
    for (;;) {
      // The buffer doubles from 64 KiB to 128 KiB and so on up to kHeldContent; once full at that
      // size the loop stops holding bytes and falls through to the lexing pass.
      if (size == capacity) {
        if (capacity >= kHeldContent) {
          if (size >= budget) {
            throw Error("page content too large");
          }
          break;
        }
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
        std::memcpy(larger.get(), held.get(), size);
        held = std::move(larger);
        capacity *= 2;
      }
      std::size_t read = 0;
      std::uint8_t* into = held.get() + size;
      const std::size_t room = capacity - size;
      // fz_read returns 0 only at the end of the stream, so a read of 0 means all of the content
      // is held.
      mupdf::guarded(ctx, [&] { read = fz_read(ctx, stream.get(), into, room); });
      size += read;
      // Checked after every read: with a budget of 100000, the first read of 65536 bytes passes
      // and the second, reaching 131072, throws.
      if (size > budget) {
        throw Error("page content too large");
      }
      if (read == 0) {
        // Only the size bytes actually read are counted, and that size is returned with the
        // balance.
        return {content_balance(ctx, {held.get(), size}), size};
      }
    }
  }
  // Read no further than the budget: one token (a comment, a string) can be as long as the stream.
  const mupdf::Stream stream = open_contents(ctx, doc, contents);
  // The second pass starts from a fresh stream, because the first one has been partly consumed and
  // its bytes dropped.
  fz_stream* limited_handle = nullptr;
  mupdf::guarded(ctx,
                 [&] { limited_handle = fz_open_null_filter(ctx, stream.get(), budget + 1, 0); });
  const mupdf::Stream limited(ctx, limited_handle);
  ContentCount count;
  mupdf::guarded(ctx, [&] {
    lex(ctx, limited.get(), budget, &count.balance);
    // fz_tell on the limited stream gives the number of decoded bytes the lexer pulled.
    count.bytes = std::uint64_t(fz_tell(ctx, limited.get()));
  });
  // Reaching budget + 1 bytes means the content is larger than the budget, even when lex stopped
  // at the filter's end.
  if (count.bytes > budget) {
    throw Error("page content too large");
  }
  return count;
}

}  // namespace vardelle
