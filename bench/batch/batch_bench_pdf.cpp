// Helper of batch_bench.sh, on MuPDF alone:
//   batch_bench_pdf make FOLDER COUNT PAGES   writes COUNT text PDFs of PAGES A4 pages each
//   batch_bench_pdf make-scanned FOLDER COUNT PAGES   the same, each page a 300 dpi photo
//   batch_bench_pdf open-save FOLDER INPUT... opens and saves each input into FOLDER, the way
//                                             document stamping saves, without stamping

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf/mupdf.h"
#include "scanned_pdf.h"

namespace {

namespace fs = std::filesystem;
using vardelle::mupdf::guarded;

// A page of body text, set like an ordinary letter or contract page; the documents embed their
// font, as word processors write them.
std::string page_text(int page) {
  std::string content = "BT /F1 11 Tf 14 TL 72 770 Td\n";
  for (int line = 0; line < 45; ++line) {
    content += fmt::format(
        "(Page {} line {}: the parties agree to the terms set out in this document.) '\n", page + 1,
        line + 1);
  }
  return content + "ET\n";
}

void make_pdf(fz_context* ctx, const fs::path& path, int pages) {
  const std::string name = path.string();
  std::vector<std::string> texts;
  for (int i = 0; i < pages; ++i) {
    texts.push_back(page_text(i));
  }
  guarded(ctx, [&] {
    pdf_document* doc = pdf_create_document(ctx);
    pdf_obj* resources = nullptr;
    fz_buffer* contents = nullptr;
    fz_font* font = nullptr;
    fz_var(resources);
    fz_var(font);
    fz_var(contents);
    fz_try(ctx) {
      resources = pdf_new_dict(ctx, doc, 1);
      pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
      int size = 0;
      const unsigned char* data = fz_lookup_base14_font(ctx, "Helvetica", &size);
      // Under a name of its own MuPDF embeds the font instead of referring to the standard one.
      font = fz_new_font_from_memory(ctx, "BenchSans", data, size, 0, 0);
      pdf_dict_puts_drop(ctx, fonts, "F1",
                         pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN));
      for (int i = 0; i < pages; ++i) {
        contents = fz_new_buffer_from_shared_data(
            ctx, reinterpret_cast<const unsigned char*>(texts[i].data()), texts[i].size());
        pdf_obj* page =
            pdf_add_page(ctx, doc, fz_make_rect(0, 0, 595, 842), 0, resources, contents);
        fz_drop_buffer(ctx, contents);
        contents = nullptr;
        pdf_insert_page(ctx, doc, -1, page);
        pdf_drop_obj(ctx, page);
      }
      pdf_write_options options = pdf_default_write_options;
      options.do_compress = 1;
      pdf_save_document(ctx, doc, name.c_str(), &options);
    }
    fz_always(ctx) {
      fz_drop_buffer(ctx, contents);
      fz_drop_font(ctx, font);
      pdf_drop_obj(ctx, resources);
      pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
}

void open_save(fz_context* ctx, const fs::path& input, const fs::path& output) {
  const std::string in = input.string();
  const std::string out = output.string();
  guarded(ctx, [&] {
    pdf_document* doc = pdf_open_document(ctx, in.c_str());
    fz_try(ctx) {
      pdf_save_document(ctx, doc, out.c_str(), &pdf_default_write_options);
    }
    fz_always(ctx) {
      pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
      fz_rethrow(ctx);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  try {
    vardelle::mupdf::Context context;
    fz_context* ctx = context.get();
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
      const fs::path folder = argv[2];
      fs::create_directories(folder);
      for (int i = 1, count = std::stoi(argv[3]); i <= count; ++i) {
        make_pdf(ctx, folder / fmt::format("doc{:03}.pdf", i), std::stoi(argv[4]));
      }
      return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "make-scanned") == 0) {
      const fs::path folder = argv[2];
      fs::create_directories(folder);
      const std::vector<unsigned char> jpeg = vardelle::bench::scanned_page_jpeg();
      for (int i = 1, count = std::stoi(argv[3]); i <= count; ++i) {
        vardelle::bench::write_scanned_pdf(context, jpeg, folder / fmt::format("scan{:03}.pdf", i),
                                           std::stoi(argv[4]));
      }
      return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "open-save") == 0) {
      const fs::path folder = argv[2];
      fs::create_directories(folder);
      for (int i = 3; i < argc; ++i) {
        const fs::path input = argv[i];
        open_save(ctx, input, folder / ("saved_" + input.filename().string()));
      }
      return 0;
    }
    std::fputs(
        "usage: batch_bench_pdf make FOLDER COUNT PAGES\n"
        "       batch_bench_pdf make-scanned FOLDER COUNT PAGES\n"
        "       batch_bench_pdf open-save FOLDER INPUT...\n",
        stderr);
    return 2;
  } catch (const std::exception& e) {
    fmt::print(stderr, "batch_bench_pdf: {}\n", e.what());
    return 1;
  }
}
