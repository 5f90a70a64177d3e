// vardelle-batch: stamps PDF files and folders from the command line with the engine the
// window uses.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

#include "cli/batch_job.h"

namespace {

// The arguments in UTF-8. Windows hands main its arguments in the ANSI code page, which cannot
// spell most Chinese file names, so they are read from the wide command line instead.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  try {
    const auto job = vardelle::batch::parse_batch_args(utf8_arguments(argc, argv));
    if (!job) {
      return 0;
    }
    return vardelle::batch::run_batch_job(*job);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    fmt::print(stderr, "vardelle-batch: {}\n", e.what());
    return 2;
  }
}
