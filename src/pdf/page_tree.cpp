#include "pdf/page_tree.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vardelle {

namespace {

struct Node {
  mupdf::Obj object;  // kept: reading a kid may repair the file and drop borrowed objects
  int number = 0;
  int kids = 0;
  int next = 0;
  std::size_t first_page = 0;  // pages found before this node
};

// A kid met before (a page or a subtree listed twice) counts again while the walk has found
// fewer pages than this: a tree of a few objects listing each level twice holds pages by the
// billion.
constexpr std::size_t kMaxPagesWithRepeats = 100000;

void correct_count(fz_context* ctx, pdf_obj* node, std::size_t found) {
  const int count = int(found);
  mupdf::guarded(ctx, [&] {
    if (pdf_dict_get_int(ctx, node, PDF_NAME(Count)) != count ||
        !pdf_is_int(ctx, pdf_dict_get(ctx, node, PDF_NAME(Count)))) {
      pdf_dict_put_int(ctx, node, PDF_NAME(Count), count);
    }
  });
}

// MuPDF writes the value of a key that is the empty name right after its "/", which turns
// "/ 1" into the name "/1" and breaks the dictionary. Such a key means nothing: it goes.
void drop_empty_name_key(fz_context* ctx, pdf_obj* dict) {
  mupdf::guarded(ctx, [&] {
    if (pdf_dict_gets(ctx, dict, "") != nullptr) {
      pdf_dict_dels(ctx, dict, "");
    }
  });
}

// Puts a copy of `kid`, entry `index` of the kids of `parent`, in its place as an object of its
// own whose parent is `parent`; a node's copy gets its own kids array. Returns the copy, kept.
pdf_obj* own_copy(fz_context* ctx, pdf_document* doc, pdf_obj* parent, int index, pdf_obj* kid,
                  bool is_node) {
  pdf_obj* reference = nullptr;
  mupdf::guarded(ctx, [&] {
    fz_var(reference);
    pdf_obj* copy = pdf_copy_dict(ctx, kid);
    fz_try(ctx) {
      if (is_node) {
        pdf_dict_put_drop(ctx, copy, PDF_NAME(Kids),
                          pdf_copy_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids))));
      }
      pdf_dict_put(ctx, copy, PDF_NAME(Parent), parent);
      reference = pdf_add_object(ctx, doc, copy);
      pdf_array_put(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), index, reference);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, copy);
    }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, reference);
      fz_rethrow(ctx);
    }
  });
  const mupdf::Obj held(ctx, reference);
  pdf_obj* copy = nullptr;
  mupdf::guarded(ctx, [&] { copy = pdf_keep_obj(ctx, pdf_resolve_indirect(ctx, reference)); });
  return copy;
}

std::vector<mupdf::Obj> walk(fz_context* ctx, pdf_document* doc, bool mend, bool* copied) {
  std::vector<mupdf::Obj> pages;
  std::vector<bool> met;      // by object number: met anywhere before
  std::vector<bool> on_path;  // by object number: a node among those being walked
  const auto mark = [](std::vector<bool>& marks, int number, bool value) {
    if (number <= 0) {
      return;
    }
    if (std::size_t(number) >= marks.size()) {
      marks.resize(std::size_t(number) + 1);
    }
    marks[std::size_t(number)] = value;
  };
  const auto marked = [](const std::vector<bool>& marks, int number) {
    return number > 0 && std::size_t(number) < marks.size() && marks[std::size_t(number)];
  };

  pdf_obj* root = nullptr;
  int root_number = 0;
  int root_kids = 0;
  mupdf::guarded(ctx, [&] {
    root = pdf_keep_obj(
        ctx, pdf_dict_getl(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root), PDF_NAME(Pages), nullptr));
    root_number = pdf_to_num(ctx, root);
    root_kids = pdf_array_len(ctx, pdf_dict_get(ctx, root, PDF_NAME(Kids)));
  });
  if (root == nullptr) {
    return pages;
  }
  std::vector<Node> stack;
  stack.push_back({mupdf::Obj(ctx, root), root_number, root_kids, 0, 0});
  mark(met, root_number, true);
  mark(on_path, root_number, true);

  while (!stack.empty()) {
    Node& node = stack.back();
    if (node.next == node.kids) {
      if (mend) {
        correct_count(ctx, node.object.get(), pages.size() - node.first_page);
      }
      mark(on_path, node.number, false);
      stack.pop_back();
      continue;
    }
    pdf_obj* parent = node.object.get();
    const int index = node.next++;
    pdf_obj* kid = nullptr;
    int number = 0;
    int is_dict = 0;
    int is_node = 0;
    int kids = 0;
    mupdf::guarded(ctx, [&] {
      kid = pdf_array_get(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Kids)), index);
      number = pdf_to_num(ctx, kid);
      is_dict = pdf_is_dict(ctx, kid);
      if (is_dict) {
        pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
        is_node = type != nullptr ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                  : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) != nullptr &&
                                        pdf_dict_get(ctx, kid, PDF_NAME(MediaBox)) == nullptr;
        if (is_node) {
          kids = pdf_array_len(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids)));
        }
        kid = pdf_keep_obj(ctx, kid);
      }
    });
    if (!is_dict) {
      continue;
    }
    mupdf::Obj kept(ctx, kid);
    // A node among its own ancestors is a cycle, cut; any other kid met before is listed again,
    // and counts again, as viewers count it.
    if (marked(on_path, number) || (marked(met, number) && pages.size() >= kMaxPagesWithRepeats)) {
      continue;
    }
    if (marked(met, number) && mend) {
      // Its own copy, so that each of its places is stamped on its own.
      kept = mupdf::Obj(ctx, own_copy(ctx, doc, parent, index, kept.get(), is_node != 0));
      mupdf::guarded(ctx, [&] { number = pdf_to_num(ctx, kept.get()); });
      *copied = true;
    }
    mark(met, number, true);
    if (mend) {
      drop_empty_name_key(ctx, kept.get());
    }
    if (is_node) {
      mark(on_path, number, true);
      stack.push_back({std::move(kept), number, kids, 0, pages.size()});
    } else {
      pages.push_back(std::move(kept));
    }
  }
  return pages;
}

}  // namespace

std::vector<mupdf::Obj> list_pages(fz_context* ctx, pdf_document* doc) {
  bool copied = false;
  return walk(ctx, doc, false, &copied);
}

std::vector<mupdf::Obj> list_and_mend_pages(fz_context* ctx, pdf_document* doc, bool* copied) {
  bool ignored = false;
  return walk(ctx, doc, true, copied != nullptr ? copied : &ignored);
}

bool has_page_tree(fz_context* ctx, pdf_document* doc) {
  int found = 0;
  mupdf::guarded(ctx, [&] {
    found = pdf_is_dict(
        ctx, pdf_dict_getl(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root), PDF_NAME(Pages), nullptr));
  });
  return found != 0;
}

std::vector<int> page_rotations(fz_context* ctx, const std::vector<mupdf::Obj>& pages) {
  std::vector<int> rotations(pages.size());
  int* out = rotations.data();
  const mupdf::Obj* in = pages.data();
  const std::size_t count = pages.size();
  mupdf::guarded(ctx, [&] {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, in[i].get(), PDF_NAME(Rotate)));
    }
  });
  return rotations;
}

int plausible_page_count(fz_context* ctx, pdf_document* doc) {
  int claimed = 0;
  int objects = 0;
  mupdf::guarded(ctx, [&] {
    claimed = pdf_count_pages(ctx, doc);
    objects = pdf_xref_len(ctx, doc);
  });
  return std::clamp(claimed, 0, objects);
}

}  // namespace vardelle
