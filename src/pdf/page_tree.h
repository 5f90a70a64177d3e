#pragma once

// The pages a document really holds. A damaged page tree can claim far more pages than it has
// (/Count 2147483647 over one page) or a negative count, and MuPDF's own page table trusts that
// number; the walk below trusts only the objects it meets.

#include <vector>

#include "pdf/mupdf.h"

namespace vardelle {

// The page dictionaries of `doc` in page order, found by walking its page tree from the
// catalog's /Pages, the kinds of nodes told apart as MuPDF tells them apart. A page or a subtree
// listed twice counts twice, as viewers count it (the same dictionary then comes twice), until
// 100,000 pages are found; a node met among its own ancestors (a cycle) and a kid that is not a
// dictionary are left out. The work and the memory grow with the objects met, never with a
// count written in the file. No /Pages gives no pages. Throws Error with MuPDF's message.
std::vector<mupdf::Obj> list_pages(fz_context* ctx, pdf_document* doc);

// list_pages, mending the tree on the way: a page or a subtree met a second time is replaced in
// that place by a copy of its own (so each place is a page of its own; `copied`, when given, is
// then set), a node whose /Count differs from the pages found below it is given the count found,
// so that the document no longer claims pages it does not hold, and a key that is the empty name
// goes from the nodes and pages (MuPDF would write it glued to its value, breaking the
// dictionary). A sound tree is not changed. Throws Error with MuPDF's message.
std::vector<mupdf::Obj> list_and_mend_pages(fz_context* ctx, pdf_document* doc,
                                            bool* copied = nullptr);

// Whether the catalog has a page tree (/Pages) at all. Throws Error with MuPDF's message.
bool has_page_tree(fz_context* ctx, pdf_document* doc);

// The /Rotate each page stores, its own or inherited, as written (not snapped). Throws Error with
// MuPDF's message.
std::vector<int> page_rotations(fz_context* ctx, const std::vector<mupdf::Obj>& pages);

// The page count a document claims (its page tree's /Count as written), bounded by 0 and the
// number of objects in the file: an estimate, never to be trusted as the real count. Throws
// Error with MuPDF's message.
int plausible_page_count(fz_context* ctx, pdf_document* doc);

}  // namespace vardelle
