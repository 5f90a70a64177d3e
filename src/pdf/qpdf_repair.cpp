/*
 * Reads the file with qpdf and writes the whole document back into a memory buffer, copied out as
 * bytes; an encrypted input or any exception yields nothing.
 */
#include "pdf/qpdf_repair.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

#include "rules/paths.h"

namespace vardelle {

std::optional<std::vector<std::uint8_t>> repair_with_qpdf(const std::filesystem::path& path) {
  try {
    QPDF pdf;
    // Warnings about recovered damage are silenced; only a thrown exception makes the read fail.
    pdf.setSuppressWarnings(true);
    // qpdf takes UTF-8 file names on every platform.
    pdf.processFile(utf8_text(path).c_str());
    if (pdf.isEncrypted()) {
      return std::nullopt;
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // qpdf derives the /ID from the file's contents, so the same input gives the same bytes on
    // every run.
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    const std::uint8_t* bytes = written->getBuffer();
    return std::vector<std::uint8_t>(bytes, bytes + written->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vardelle
