/*
 * Stamps one file with its own MuPDF context and a console log, from the window's settings
 * snapshot and loaded seal, with no cache.
 */
#include "app/vardelle.h"
#include "output/log_sink.h"
#include "output/mupdf.h"
#include "output/stamp_pdf.h"

namespace vardelle {

void Vardelle::stamp_pdf(const std::filesystem::path& input_path,
                         const std::filesystem::path& output_path) {
  mupdf::Context context;
  ConsoleLog log;
  vardelle::stamp_pdf(context, input_path, output_path, settings.snapshot(), stamp_image.load(),
                      log);
}

}  // namespace vardelle
