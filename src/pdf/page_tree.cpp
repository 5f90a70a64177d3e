#include "pdf/page_tree.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vardelle {

namespace {

struct Node {
  mupdf::Obj object;  // kept: reading a kid may repair the file and drop borrowed objects
  int kids = 0;
  int next = 0;
  std::size_t first_page = 0;  // pages found before this node
};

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

std::vector<mupdf::Obj> walk(fz_context* ctx, pdf_document* doc, bool mend) {
  std::vector<mupdf::Obj> pages;
  std::vector<bool> seen;
  // Marks an indirect object as met; false when it was met before.
  const auto first_meeting = [&seen](int number) {
    if (number <= 0) {
      return true;
    }
    if (std::size_t(number) >= seen.size()) {
      seen.resize(std::size_t(number) + 1);
    }
    if (seen[std::size_t(number)]) {
      return false;
    }
    seen[std::size_t(number)] = true;
    return true;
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
  stack.push_back({mupdf::Obj(ctx, root), root_kids, 0, 0});
  first_meeting(root_number);

  while (!stack.empty()) {
    Node& node = stack.back();
    if (node.next == node.kids) {
      if (mend) {
        correct_count(ctx, node.object.get(), pages.size() - node.first_page);
      }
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
    if (!first_meeting(number)) {
      continue;
    }
    if (mend) {
      drop_empty_name_key(ctx, kept.get());
    }
    if (is_node) {
      stack.push_back({std::move(kept), kids, 0, pages.size()});
    } else {
      pages.push_back(std::move(kept));
    }
  }
  return pages;
}

}  // namespace

std::vector<mupdf::Obj> list_pages(fz_context* ctx, pdf_document* doc) {
  return walk(ctx, doc, false);
}

std::vector<mupdf::Obj> list_and_mend_pages(fz_context* ctx, pdf_document* doc) {
  return walk(ctx, doc, true);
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
