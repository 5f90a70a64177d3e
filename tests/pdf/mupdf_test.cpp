#include "pdf/mupdf.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/error.h"

namespace vardelle {
namespace {

// A MuPDF syntax error says that the file is damaged; other MuPDF errors keep their text.
TEST(MupdfErrors, ASyntaxErrorSaysTheFileIsDamaged) {
  mupdf::Context ctx;
  fz_context* c = ctx.get();
  const auto message = [&](int code, const char* text) {
    try {
      mupdf::guarded(c, [&] { fz_throw(c, code, "%s", text); });
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(FZ_ERROR_SYNTAX, "invalid key in dict"),
            "the file is damaged (invalid key in dict)");
  EXPECT_EQ(message(FZ_ERROR_GENERIC, "cannot fwrite: No space left on device"),
            "cannot fwrite: No space left on device");
}

}  // namespace
}  // namespace vardelle
