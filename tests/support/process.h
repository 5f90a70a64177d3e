#pragma once

// Starts a program as a user's shell would, on POSIX systems and on Windows alike, with its
// output sent to files.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardelle::test {

// The variable that names the user's home folder.
#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
#else
inline constexpr const char* kHomeVariable = "HOME";
#endif

struct ProcessOptions {
  std::filesystem::path folder{};  // where it starts; empty: this program's working folder
  std::vector<std::pair<std::string, std::string>> environment{};  // set over this program's
  std::filesystem::path out{};  // standard output, made new; empty: the null device
  std::filesystem::path err{};  // standard error, made new; empty: the same as `out`
};

// A program started in the background; killed at the end unless it ended. A program without
// a folder in its name is searched for as a shell would.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const ProcessOptions& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return started_; }

  // Its exit status once it ended within `wait`; -1 when a signal ended it.
  std::optional<int> wait_for(std::chrono::milliseconds wait);
  int wait();

  // Ctrl-C, as pressed in its terminal or console.
  void interrupt();

 private:
  bool started_ = false;
  std::optional<int> status_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int pid_ = 0;
#endif
};

// Whether `text` shows in `file` within `wait`, as a program started with its output there
// prints it. Reads only what was added since the last look, so a long output costs no more.
bool wait_for_text(const std::filesystem::path& file, std::string_view text,
                   std::chrono::milliseconds wait);

// Runs a program to its end and returns its exit status (-1 when a signal ended it, or it did
// not start).
int run_process(const std::string& program, const std::vector<std::string>& args,
                const ProcessOptions& options);

}  // namespace vardelle::test
