#pragma once

namespace vardelle {

// What stamping one document tells its caller beyond success.
struct StampReport {
  // The input was damaged and stamped from a repaired reading of it (MuPDF's repair or qpdf's):
  // its output deserves a look.
  bool repaired = false;
};

}  // namespace vardelle
