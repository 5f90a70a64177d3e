#pragma once

// Running vardelle-batch as a process, as the tool's tests do.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rules/paths.h"
#include "support/pdf_test_support.h"
#include "support/process.h"

namespace vardelle::test {

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// How the tool is started: in `folder`, with `home` as its home folder (no user configuration)
// and `environment` besides, its output going to stdout.txt and stderr.txt there.
inline ProcessOptions tool_options(
    const std::filesystem::path& folder, const std::filesystem::path& home,
    std::vector<std::pair<std::string, std::string>> environment = {}) {
  environment.emplace_back(kHomeVariable, utf8_text(home));
  return {.folder = folder,
          .environment = std::move(environment),
          .out = folder / "stdout.txt",
          .err = folder / "stderr.txt"};
}

// What the tool printed, its lines ending in a line feed: on Windows it prints text as Windows
// programs do, each line ending in CR LF.
inline std::string tool_text(const std::filesystem::path& path) {
  std::string text = read_file(path);
#ifdef _WIN32
  std::erase(text, '\r');
#endif
  return text;
}

// The tool run with `args` as tool_options says; what it printed is read back.
inline ToolResult run_tool(const std::vector<std::string>& args, const ProcessOptions& options) {
  const int status = run_process(VARDELLE_BATCH_PATH, args, options);
  return {status, tool_text(options.out), tool_text(options.err)};
}

}  // namespace vardelle::test
