#include "pdf/xref_internals.h"

namespace vardelle {

void move_before_reading(fz_context* ctx, pdf_document* doc, int num) {
  if (num <= 0 || num >= pdf_xref_len(ctx, doc)) {
    return;
  }
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
  if (entry != nullptr && (entry->type == 'n' || entry->type == 'o') && entry->obj == nullptr) {
    pdf_xref_ensure_incremental_object(ctx, doc, num);
  }
}

}  // namespace vardelle
