#include "pdf/xref_internals.h"

#include <cstdint>

namespace vardelle {

namespace {

// The unused numbers a document may have beyond twice those in use before it counts as sparse:
// small files with a gap or two stay as they are.
constexpr std::int64_t kSpareNumbers = 1000;

}  // namespace

void move_before_reading(fz_context* ctx, pdf_document* doc, int num) {
  if (num <= 0 || num >= pdf_xref_len(ctx, doc)) {
    return;
  }
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
  if (entry != nullptr && (entry->type == 'n' || entry->type == 'o') && entry->obj == nullptr) {
    pdf_xref_ensure_incremental_object(ctx, doc, num);
  }
}

bool has_sparse_numbers(fz_context* ctx, pdf_document* doc) {
  const int length = pdf_xref_len(ctx, doc);
  std::int64_t in_use = 0;
  for (int num = 1; num < length; ++num) {
    const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
    if (entry != nullptr && (entry->type == 'n' || entry->type == 'o') &&
        2 * ++in_use + kSpareNumbers >= length) {
      return false;
    }
  }
  return 2 * in_use + kSpareNumbers < length;
}

}  // namespace vardelle
