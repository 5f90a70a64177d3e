/*
 * Prints a report from verify_signatures for each file in turn, with one MuPDF context serving
 * every file and its warnings dropped, and reduces the results to an exit status. An unreadable
 * file, a file with no signatures, or any signature that is not intact makes the status 1.
 * Certificate trust is printed but never changes the status.
 */
#include "cli/verify_files.h"

#include <fmt/format.h>

#include <cstdio>

#include "pdf/mupdf.h"
#include "rules/paths.h"
#include "rules/shown_text.h"
#include "signing/signing.h"

namespace vardelle::batch {

int verify_files(const std::vector<std::filesystem::path>& files) {
  mupdf::Context ctx;
  // MuPDF's warnings about damaged files are not lines of this output.
  const mupdf::WarningCapture quiet(ctx.get(), [](std::string_view) {});
  bool all_intact = true;
  for (const std::filesystem::path& file : files) {
    fmt::print("文件: {}\n", shown_path(file));
    std::vector<SignatureStatus> statuses;
    try {
      statuses = verify_signatures(ctx, file);
    } catch (const Error& e) {
      fmt::print("  无法读取: {}\n", shown_text(e.what()));
      all_intact = false;
      // An unreadable file prints no signature lines, and the loop goes on with the next file.
      continue;
    }
    if (statuses.empty()) {
      fmt::print("  没有签名\n");
      all_intact = false;
    }
    int n = 0;
    for (const SignatureStatus& status : statuses) {
      fmt::print("  签名 {}: {}\n", ++n, shown_text(status.field));
      fmt::print("    签名者: {}\n", status.signer.empty() ? "未知" : shown_text(status.signer));
      fmt::print("    签名时间: {}\n",
                 status.signing_time.empty() ? "未知" : shown_text(status.signing_time));
      if (status.intact()) {
        fmt::print("    文档完整: 是\n");
      } else {
        fmt::print("    文档完整: 否（{}）\n", status.problem);
        all_intact = false;
      }
      // The coverage line appears only when byte_range_ok, and it names either the whole file or
      // the first signed_end bytes.
      if (status.byte_range_ok) {
        fmt::print("    签名范围: {}\n",
                   status.covers_whole_file
                       ? std::string("整个文件")
                       : fmt::format("前 {} 字节（之后有增量更新）", status.signed_end));
      }
      if (status.trusted) {
        fmt::print("    证书: 受信任\n");
      } else if (!status.trust_problem.empty()) {
        fmt::print("    证书: 不受信任（{}）\n", status.trust_problem);
      }
    }
  }
  std::fflush(stdout);
  return all_intact ? 0 : 1;
}

}  // namespace vardelle::batch
