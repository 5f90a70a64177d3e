// vardelle-batch: stamps PDF files and folders from the command line with the engine the
// window uses.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#else
#include <csignal>
#include <thread>
#endif

#include "cli/batch_job.h"
#include "output/program_end.h"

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

// Ctrl-C, a closed terminal or a kill ends the program at once with status 130, without the
// temporary files of the saves under way.
void end_on_interrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler([](DWORD) -> BOOL { vardelle::end_program_now(130); }, TRUE);
#else
  // Taken by one thread that waits for them: the other threads, started later, inherit the mask.
  static sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([] {
    int signal = 0;
    sigwait(&signals, &signal);
    vardelle::end_program_now(130);
  }).detach();
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  end_on_interrupt();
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
